#include "board/scorer.h"

#include "base/encoding.h"
#include "board/phone_grammar.h"
#include "board/pron_dictionary.h"
#include "board/synth.h"

#include <sys/mman.h>
#include <unistd.h>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace tv::board {
namespace {

// The mapping of GOP onto 0..100, measured on synthesised learners (see bench/board):
// right sentences sit near 0 per frame, wrong ones far below.
constexpr double GOP_GOOD = -5.0;   // at or above: 100
constexpr double GOP_BAD = -65.0;   // at or below: 0
// Single words vary more than sentences; a wider range keeps badly said words apart
// instead of all at 0.
constexpr double WORD_GOP_BAD = -160.0;
// Pronunciation is judged more strictly than recognition: an utterance that just passes
// a study level's threshold scores low here, so that the verdict can tell "?" from
// "Good".
constexpr double PRON_GOP_BAD = -45.0;
// Shortfall per filler frame that is still taken for silence.
constexpr double FILLER_ALLOWANCE = 15.0;
// In a noisy room (the voice less than NOISY_TRUST_SNR_DB above it) the frames near the
// room's level carry the room, not the learner: there the forced search and the loop fit
// the noise alike, and the noise frames parked in silence cost a right sentence while
// they water down a wrong one's shortfall. So a frame counts in the utterance's GOP by
// how far it stands above the room: not at all at the room's level, fully from
// FRAME_TRUST_DB above it; fully so at FULL_TRUST_SNR_DB and below, not at all from
// NOISY_TRUST_SNR_DB up (a quiet room scores as it always has).
constexpr double FRAME_TRUST_DB = 10.0;
constexpr double NOISY_TRUST_SNR_DB = 25.0;
constexpr double FULL_TRUST_SNR_DB = 15.0;
// What is left of the voice's frames in noise fits any sentence better than in a quiet
// room, which draws GOPs towards 0: below STRETCH_SNR_DB the GOP is stretched by
// GOP_STRETCH per 10 dB, up to 15 dB below it (measured with bench/board's room
// benchmark: wrong sentences at 10 dB SNR then pass about as rarely as at 20 dB, right
// ones nearly as often).
constexpr double STRETCH_SNR_DB = 20.0;
constexpr double GOP_STRETCH = 0.2;

// How much each frame of the utterance counts in its GOP (see FRAME_TRUST_DB), from the
// levels of its 10 ms frames: a search's frame k is heard over frames k..k+2.
std::vector<double> FrameTrust(const std::vector<double>& frameDb, const InputLevels& levels, int frames) {
  std::vector<double> trust(size_t(std::max(frames, 0)), 1.0);
  if (!levels.valid) return trust;
  const double noisy = std::clamp((NOISY_TRUST_SNR_DB - levels.snrDb) / (NOISY_TRUST_SNR_DB - FULL_TRUST_SNR_DB), 0.0, 1.0);
  if (noisy <= 0 || frameDb.empty()) return trust;
  for (int k = 0; k < frames; ++k) {
    double power = 0;
    int n = 0;
    for (int j = k; j <= k + 2 && j < int(frameDb.size()); ++j, ++n) power += std::pow(10.0, frameDb[size_t(j)] / 10.0);
    if (n == 0) continue;
    const double above = 10.0 * std::log10(std::max(power / n, 1e-12)) - levels.noiseDb;
    trust[size_t(k)] = 1.0 - noisy * (1.0 - std::clamp(above / FRAME_TRUST_DB, 0.0, 1.0));
  }
  return trust;
}

double NoiseStretch(const InputLevels& levels) {
  if (!levels.valid) return 1.0;
  return 1.0 + GOP_STRETCH * std::clamp((STRETCH_SNR_DB - levels.snrDb) / 10.0, 0.0, 1.5);
}
// Cepstral mean normalisation starts each utterance from the model's mean, weighted as
// this many frames, and then follows the utterance's own mean (see FollowMean).
constexpr int CMN_PRIOR_FRAMES = 100;
// When a change is told. The evidence on a sound: the word search's margin (how much
// better the word with the change fits the audio than the word as the dictionary says
// it, over the word and the silence beside it, per frame of the word; below 0 where the
// word search took the change only for its prior), whether the phone search took the
// change too, and what the free phone loop heard over the sound's frames (the other
// sound more often than the sound itself; after a last consonant, a vowel). Synthesised
// voices fit some changes nearly as well in words said right (the model hears
// espeak-ng's v as b, its final stops' release as a vowel), so each change asks for the
// evidence that told it apart in bench/board's phoneme table: a b for v only where the
// loop heard it, a consonant left out only where the phone search left it out too.
constexpr double NEVER = 1e9;
struct TellRule {
  double clear = NEVER;       // margin enough on its own
  double withLoop = NEVER;    // margin enough when the loop heard the change too
  double withSearch = NEVER;  // margin enough when the phone search took it too
  // Without the word search's change, frames of the other sound the loop heard (more
  // than of the sound) where the phone search took the other too, and where it did not
  // (0: not enough).
  int searchAndLoop = 0;
  int loopAlone = 0;
};
const TellRule& RuleFor(const std::string& phone, const std::string& said, const std::string& added) {
  // Set on the phoneme table's first 8 words per change (its further words held out).
  static const std::map<std::string, TellRule> rules = {
      {"L", {NEVER, NEVER, -NEVER}},  // an r told where the phone search heard r too
      {"R", {NEVER, NEVER, -5.5, 0, 2}},
      {"F", {5.0, NEVER, 2.0}},
      {"V", {NEVER, NEVER, NEVER, 0, 2}},  // a b only where the loop heard b, not v
      {"TH", {-1.5, NEVER, NEVER, 3}},
      {"DH", {-8.0}},
      {"Z", {0.0}},
      {"left out", {NEVER, NEVER, -2.5}},  // where the phone search left it out too
      {"vowel", {NEVER, 7.5}},  // where the loop heard a vowel after the consonant
  };
  static const TellRule none;
  auto it = rules.find(!added.empty() ? "vowel" : said.empty() ? "left out" : phone);
  return it == rules.end() ? none : it->second;
}
// Words that connected speech says in a weak form ("the" as a short "dh-uh", "for" as
// "f-uh"): the model hears the reduced sound as the changed one in sentences said right
// (espeak-ng's readings got a d told in "the" and a p in "for"), so no sound is told in
// them.
bool IsWeakFormWord(const std::string& word) {
  static const std::set<std::string> words = {
      "a",    "an",   "the",  "and",  "as",    "at",    "but",  "can",  "could", "do",
      "does", "for",  "from", "had",  "has",   "have",  "her",  "him",  "his",   "is",
      "are",  "was",  "were", "of",   "or",    "some",  "than", "them", "to",    "you",
      "your", "will", "would", "shall", "should", "must", "just", "us",  "am",    "be",
      "been"};
  return words.count(word) > 0;
}

// Frames of a vowel the loop must hear after a last consonant to back an added vowel.
constexpr int LOOP_VOWEL_HEARD = 3;

bool TellsChange(const TellRule& rule, const PhoneScore& sound, const HeardChange& change) {
  const double m = change.margin;
  if (m >= rule.clear) return true;
  if (!change.added.empty())
    return (!sound.searchedAdded.empty() && m >= rule.withSearch) ||
           (sound.loopOther >= LOOP_VOWEL_HEARD && m >= rule.withLoop);
  if (change.said.empty()) return sound.searched.empty() && m >= rule.withSearch;
  return (sound.loopOther > sound.loopOwn && m >= rule.withLoop) || (sound.searched == change.said && m >= rule.withSearch);
}

// Without a clear change from the word search: a sound the phone search took as the
// other that the loop heard as the other too, or one the loop alone heard as the other.
// What was said goes into `said`.
bool HeardWithoutWordSearch(const PhoneScore& sound, std::string* said) {
  const auto& others = ConfusedSounds(sound.phone);
  if (!others.empty() && sound.loopOther > sound.loopOwn) {
    const TellRule& rule = RuleFor(sound.phone, others.front(), "");
    if (rule.searchAndLoop > 0 && sound.searched == others.front() && sound.loopOther >= rule.searchAndLoop) {
      *said = sound.searched;
      return true;
    }
    if (rule.loopAlone > 0 && sound.loopOther >= rule.loopAlone) {
      *said = others.front();
      return true;
    }
  }
  return false;
}

// Frames after a last consonant in which the free loop may hear a vowel said after it.
constexpr int LOOP_VOWEL_FRAMES = 8;

bool IsFiller(const std::string& w) {
  return w.empty() || w[0] == '<' || w[0] == '[' || w[0] == '+' || w == "sil";
}

std::string BaseWord(const char* w) {
  std::string s = w ? w : "";
  size_t p = s.find('(');
  if (p != std::string::npos && !s.empty() && s.back() == ')') s.erase(p);
  return s;
}

struct Segment {
  std::string word;
  int sf = 0, ef = 0;
  int ascr = 0;
};

// Segments with frames counted from the start of the utterance: the searches number
// frames on from earlier utterances.
std::vector<Segment> Segments(ps_decoder_t* ps) {
  std::vector<Segment> out;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
    Segment s;
    s.word = BaseWord(ps_seg_word(seg));
    ps_seg_frames(seg, &s.sf, &s.ef);
    int32 lscr = 0, lback = 0, ascr = 0;
    ps_seg_prob(seg, &ascr, &lscr, &lback);
    s.ascr = ascr;
    out.push_back(s);
  }
  if (!out.empty()) {
    int base = out.front().sf;
    for (auto& s : out) {
      s.sf -= base;
      s.ef -= base;
    }
  }
  return out;
}

// Spreads each segment's acoustic score evenly over its frames.
std::vector<double> PerFrame(const std::vector<Segment>& segs, int frames) {
  std::vector<double> v(size_t(std::max(frames, 0)), 0.0);
  for (const auto& s : segs) {
    int a = std::max(0, s.sf), b = std::min(frames - 1, s.ef);
    if (b < a) continue;
    double share = double(s.ascr) / double(s.ef - s.sf + 1);
    for (int f = a; f <= b; ++f) v[size_t(f)] += share;
  }
  return v;
}

cmn_t* Cmn(ps_decoder_t* ps) {
  feat_t* feat = ps_get_feat(ps);
  return feat ? feat->cmn_struct : nullptr;
}

// The recogniser's live CMN moves its mean only between utterances, so an utterance in
// a room or through a microphone unlike the last one's is normalised with the wrong
// mean, which costs most in noise. Each utterance therefore starts from the model's mean
// and the mean follows the frames as they are fed; the scores also no longer depend on
// the utterances before.
void RestartMean(ps_decoder_t* ps, const std::vector<float>& prior) {
  cmn_t* cmn = Cmn(ps);
  if (!cmn || prior.size() != size_t(cmn->veclen)) return;
  for (int i = 0; i < cmn->veclen; ++i) {
    cmn->cmn_mean[i] = prior[size_t(i)];
    cmn->sum[i] = prior[size_t(i)] * float(CMN_PRIOR_FRAMES);
  }
  cmn->nframe = CMN_PRIOR_FRAMES;
}

void FollowMean(ps_decoder_t* ps) {
  cmn_t* cmn = Cmn(ps);
  if (!cmn || cmn->nframe <= 0) return;
  for (int i = 0; i < cmn->veclen; ++i) cmn->cmn_mean[i] = cmn->sum[i] / float(cmn->nframe);
}

std::vector<float> ModelMean(ps_decoder_t* ps) {
  cmn_t* cmn = Cmn(ps);
  if (!cmn) return {};
  std::vector<float> mean(size_t(cmn->veclen));
  for (int i = 0; i < cmn->veclen; ++i) mean[size_t(i)] = cmn->cmn_mean[i];
  return mean;
}

std::string OneOf(const std::string& rule) {
  return "#JSGF V1.0;\ngrammar talvenor;\npublic <utterance> = " + rule + ";\n";
}

std::string Jsgf(const std::vector<std::string>& alternatives) {
  std::string rule;
  for (const auto& alt : alternatives) {
    if (alt.empty()) continue;
    if (!rule.empty()) rule += " | ";
    rule += alt;
  }
  return "#JSGF V1.0;\ngrammar talvenor;\npublic <utterance> = " + rule + ";\n";
}

}  // namespace

int GopToMeasure(double gop) {
  double m = 100.0 * (gop - GOP_BAD) / (GOP_GOOD - GOP_BAD);
  return int(std::lround(std::clamp(m, 0.0, 100.0)));
}

int GopToPron(double gop) {
  double m = 100.0 * (gop - PRON_GOP_BAD) / (GOP_GOOD - PRON_GOP_BAD);
  return int(std::lround(std::clamp(m, 0.0, 100.0)));
}

int WordGopToScore(double gop) {
  double m = 100.0 * (gop - WORD_GOP_BAD) / (GOP_GOOD - WORD_GOP_BAD);
  return int(std::lround(std::clamp(m, 0.0, 100.0)));
}

CScorer::CScorer() = default;

CScorer::~CScorer() {
  if (m_forced) ps_free(m_forced);
  if (m_loop) ps_free(m_loop);
  if (m_phones) ps_free(m_phones);
  if (m_variants) ps_free(m_variants);
}

namespace {

// A search over the words of a dictionary: every senone scored so that it is not
// flattered, every frame kept (no silence removal) so that its scores compare frame by
// frame with the loop's. Null when the model or the dictionary does not load.
ps_decoder_t* ForcedSearch(const std::string& modelDir, const std::string& dictionary) {
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", modelDir.c_str(), "-dict", dictionary.c_str(),
                                 "-compallsen", "yes", "-bestpath", "no", "-remove_silence", "no", "-remove_noise",
                                 "yes", "-wip", "1.0", "-pip", "1.0", "-beam", "1e-100", "-pbeam", "1e-100",
                                 "-wbeam", "1e-80", "-dither", "no", nullptr);
  if (!config) return nullptr;
  ps_decoder_t* search = ps_init(config);
  cmd_ln_free_r(config);
  return search;
}

// A dictionary file of just the given entries that the library can open by name: an
// anonymous memory file, gone when closed. Empty when none can be made.
class EntriesFile {
 public:
  explicit EntriesFile(const std::vector<PronEntry>& entries) {
    m_fd = ::memfd_create("talvenor-dictionary", MFD_CLOEXEC);
    if (m_fd < 0) return;
    const std::string text = FormatPronEntries(entries);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += size_t(n);
    }
    // The library opens it by name, through /proc.
    const std::string path = "/proc/self/fd/" + std::to_string(m_fd);
    if (::access(path.c_str(), R_OK) == 0) m_path = path;
  }
  ~EntriesFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  EntriesFile(const EntriesFile&) = delete;
  EntriesFile& operator=(const EntriesFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace

bool CScorer::Init(const ScorerConfig& c, const std::vector<std::string>& sentences, std::string* error) {
  err_set_logfp(nullptr);  // PocketSphinx's chatter is of no use to the learner
  m_dictionary = c.dictionary;
  std::vector<PronEntry> entries;
  if (!ReadPronEntries(c.dictionary, WordsOf(sentences), &entries, error)) return false;
  // Without a memory file the decoders take the whole dictionary: slower, the same scores.
  EntriesFile subset(entries);
  const std::string& dictionary = subset.Path().empty() ? c.dictionary : subset.Path();
  // Every senone is scored so that the forced search is not flattered; both searches
  // keep every frame (no silence removal) so their scores compare frame by frame. The
  // front end's noise removal stays on: in noise it keeps more right sentences scored
  // (bench/board). No -logfn: setting a log file from several decoders at once races
  // inside the library, and logging is off anyway.
  m_forced = ForcedSearch(c.modelDir, dictionary);
  // The loop runs on context-independent phones with a light language weight, so that
  // it stays an upper bound of what the audio can score.
  cmd_ln_t* loop = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", c.modelDir.c_str(), "-dict",
                               dictionary.c_str(), "-allphone", c.phoneLm.c_str(),
                               "-allphone_ci", "yes", "-lw", "2.0", "-compallsen", "yes",
                               "-bestpath", "no", "-remove_silence", "no", "-remove_noise",
                               "yes", "-wip", "1.0", "-pip", "1.0", "-beam", "1e-60", "-pbeam",
                               "1e-60", "-dither", "no", nullptr);
  if (loop) m_loop = ps_init(loop);
  if (loop) cmd_ln_free_r(loop);
  if (!m_forced || !m_loop) {
    if (error) *error = "PocketSphinx could not load the acoustic model from " + c.modelDir;
    return false;
  }
  m_forcedMean = ModelMean(m_forced);
  m_loopMean = ModelMean(m_loop);
  // The phone search: the forced search's settings over a dictionary of the phones. The
  // scorer works without it (words only) should it not load.
  EntriesFile phoneDictionary(PhoneSearchEntries());
  if (!phoneDictionary.Path().empty()) {
    m_phones = ForcedSearch(c.modelDir, phoneDictionary.Path());
    if (m_phones) m_phonesMean = ModelMean(m_phones);
    // The word search over the sentence's words and their changes: the forced search's
    // settings; its words are added per sentence (the phones' dictionary gives it the
    // added vowels).
    if (m_phones) {
      m_variants = ForcedSearch(c.modelDir, phoneDictionary.Path());
      if (m_variants) m_variantsMean = ModelMean(m_variants);
    }
  }
  return true;
}

bool CScorer::PrepareWords(const std::vector<std::string>& sentences) {
  std::set<std::string> missing;
  for (const std::string& word : WordsOf(sentences)) {
    char* known = ps_lookup_word(m_forced, word.c_str());
    if (known)
      std::free(known);
    else
      missing.insert(word);
  }
  if (missing.empty()) return true;
  std::vector<PronEntry> entries;
  ReadPronEntries(m_dictionary, missing, &entries, nullptr);
  bool all = true;
  // The search is rebuilt once, with the last word.
  for (size_t i = 0; i < entries.size(); ++i) {
    const PronEntry& e = entries[i];
    std::string base = e.name.substr(0, e.name.find('('));
    missing.erase(base);
    if (ps_add_word(m_forced, e.name.c_str(), e.phones.c_str(), missing.empty() && i + 1 == entries.size()) < 0)
      all = false;
  }
  for (const std::string& word : missing) {
    std::string phones = WordPhones(word);
    if (phones.empty() || ps_add_word(m_forced, word.c_str(), phones.c_str(), TRUE) < 0) all = false;
  }
  return all;
}

bool CScorer::Begin(const std::vector<std::string>& alternatives, std::string* error) {
  if (m_inUtterance) End();
  for (const auto& alt : alternatives)
    if (!PrepareWords({alt})) {
      if (error) *error = "a word of \"" + alt + "\" has no pronunciation";
      return false;
    }
  std::string name = "g" + std::to_string(++m_grammarSerial % 2);
  if (!SetGrammar(m_forced, name, Jsgf(alternatives)) || ps_set_search(m_forced, name.c_str()) < 0) {
    if (error) *error = "the grammar could not be compiled";
    return false;
  }
  RestartMean(m_forced, m_forcedMean);
  RestartMean(m_loop, m_loopMean);
  if (ps_start_utt(m_forced) < 0 || ps_start_utt(m_loop) < 0) {
    if (error) *error = "the recogniser could not start";
    return false;
  }
  m_inUtterance = true;
  m_alternatives = alternatives;
  m_frameLevel = CFrameLevel();
  m_frameDb.clear();
  m_partFrame.clear();
  // Sounds are told for a sentence, not for the command phrases.
  m_phoneUtterance = false;
  m_phoneWords.clear();
  if (m_phones && alternatives.size() == 1) {
    const std::string jsgf = PhoneJsgf(alternatives[0], &m_phoneWords);
    if (!jsgf.empty() && SetGrammar(m_phones, name, jsgf) && ps_set_search(m_phones, name.c_str()) >= 0) {
      RestartMean(m_phones, m_phonesMean);
      m_phoneUtterance = ps_start_utt(m_phones) >= 0;
    }
  }
  m_variantUtterance = false;
  m_wordVariants.clear();
  if (m_phoneUtterance && m_variants) {
    const std::string jsgf = VariantJsgf();
    if (!jsgf.empty() && SetGrammar(m_variants, name, jsgf) && ps_set_search(m_variants, name.c_str()) >= 0) {
      RestartMean(m_variants, m_variantsMean);
      m_variantUtterance = ps_start_utt(m_variants) >= 0;
    }
  }
  return true;
}

int CScorer::FramesAfterEnd() {
  if (!m_inUtterance) return -1;
  // The partial path: the best word exit in the newest frame, traced back.
  std::string said;
  int lastWordEnd = -1, lastEnd = -1;
  for (ps_seg_t* seg = ps_seg_iter(m_forced); seg; seg = ps_seg_next(seg)) {
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    lastEnd = std::max(lastEnd, ef);
    std::string w = BaseWord(ps_seg_word(seg));
    if (IsFiller(w)) continue;
    said += (said.empty() ? "" : " ") + w;
    lastWordEnd = ef;
  }
  if (said.empty() || std::find(m_alternatives.begin(), m_alternatives.end(), said) == m_alternatives.end())
    return -1;
  return lastEnd - lastWordEnd;
}

std::string CScorer::PhoneJsgf(const std::string& sentence,
                               std::vector<std::vector<std::vector<std::string>>>* words) {
  words->clear();
  std::istringstream in(sentence);
  for (std::string word; in >> word;) {
    std::vector<std::vector<std::string>> prons;
    for (int alt = 1; alt < 10; ++alt) {
      const std::string name = alt == 1 ? word : word + "(" + std::to_string(alt) + ")";
      char* phones = ps_lookup_word(m_forced, name.c_str());
      if (!phones) break;
      std::istringstream p(phones);
      std::free(phones);
      std::vector<std::string> pron;
      for (std::string ph; p >> ph;) pron.push_back(ph);
      if (!pron.empty() && std::find(prons.begin(), prons.end(), pron) == prons.end()) prons.push_back(pron);
    }
    if (prons.empty()) return {};
    words->push_back(std::move(prons));
  }
  std::string rule;
  for (size_t w = 0; w < words->size(); ++w) {
    const bool beforeVowel = w + 1 < words->size() && IsVowelPhone((*words)[w + 1].front().front());
    const std::string sounds = WordSoundsRule((*words)[w], beforeVowel);
    if (sounds.empty()) return {};
    rule += (rule.empty() ? "" : " ") + sounds;
  }
  if (rule.empty()) return {};
  return OneOf(rule);
}

std::string CScorer::VariantJsgf() {
  m_wordVariants.clear();
  std::vector<std::pair<std::string, std::string>> added;  // name, phones
  auto entry = [&](const std::vector<std::string>& phones) {
    std::string key;
    for (const std::string& p : phones) key += (key.empty() ? "" : " ") + p;
    auto it = m_variantNames.find(key);
    if (it != m_variantNames.end()) return it->second;
    const std::string name = "q" + std::to_string(++m_variantSerial);
    m_variantNames[key] = name;
    added.push_back({name, key});
    return name;
  };
  std::string rule;
  for (size_t w = 0; w < m_phoneWords.size(); ++w) {
    const bool beforeVowel = w + 1 < m_phoneWords.size() && IsVowelPhone(m_phoneWords[w + 1].front().front());
    std::map<std::string, Variant> names;
    std::string alts;
    for (const auto& pron : m_phoneWords[w]) {
      const std::string own = entry(pron);
      if (names.count(own)) continue;
      names[own] = {pron, -1, {}, {}};
      alts += (alts.empty() ? "" : " | ") + std::string("/1.0/ ") + own;
    }
    for (const auto& pron : m_phoneWords[w])
      for (const SoundVariant& v : WordVariants(pron, beforeVowel)) {
        // An added vowel is a word of its own after the word, so that its length is
        // known.
        const std::string vowel = v.added.empty() ? std::string() : Added(v.added);
        const std::string name = v.added.empty() ? entry(v.phones) : entry(pron) + "+" + vowel;
        if (names.count(name)) continue;
        names[name] = {pron, v.pos, v.said, v.added};
        char weight[32];
        std::snprintf(weight, sizeof weight, "/%.6f/ ", v.weight);
        alts += " | " + std::string(weight) + (vowel.empty() ? name : entry(pron) + " " + vowel);
      }
    rule += (rule.empty() ? "( " : " ( ") + alts + " )";
    m_wordVariants.push_back(std::move(names));
  }
  for (size_t i = 0; i < added.size(); ++i)
    if (ps_add_word(m_variants, added[i].first.c_str(), added[i].second.c_str(), i + 1 == added.size()) < 0) {
      m_variantNames.erase(added[i].second);
      return {};
    }
  return rule.empty() ? std::string() : OneOf(rule);
}

// The change of each word that the word search found said, in place of what the phone
// search took: a sound said as another, left out or followed by a vowel.
void CScorer::ReadVariants(const std::vector<double>& forced, UtteranceScore* result) {
  int32 best = 0;
  const char* hyp = ps_get_hyp(m_variants, &best);
  if (!hyp || !*hyp) return;
  std::vector<std::string> names;
  const std::vector<Segment> segs = Segments(m_variants);
  std::vector<Segment> wordSegs, vowels;
  for (const Segment& seg : segs) {
    if (IsFiller(seg.word)) continue;
    if (seg.word.rfind("v_", 0) == 0 && !names.empty()) {
      names.back() += "+" + seg.word;
      vowels.back() = seg;
      continue;
    }
    names.push_back(seg.word);
    wordSegs.push_back(seg);
    vowels.push_back(Segment{"", 0, -1, 0});
  }
  if (names.size() != m_wordVariants.size() || names.size() != result->words.size()) return;
  const int frames = int(forced.size());
  const std::vector<double> changed = PerFrame(segs, frames);
  for (size_t w = 0; w < names.size(); ++w) {
    WordScore& ws = result->words[w];
    auto it = m_wordVariants[w].find(names[w]);
    if (it == m_wordVariants[w].end()) return;
    const Variant& v = it->second;
    ws.weakPhone = -1;
    bool same = ws.phones.size() == v.pron.size();
    for (size_t p = 0; same && p < ws.phones.size(); ++p) same = ws.phones[p].phone == v.pron[p];
    for (PhoneScore& sound : ws.phones) {
      sound.said = sound.phone;
      sound.added.clear();
    }
    if (IsWeakFormWord(ws.word)) continue;
    if (v.pos >= 0 && same) {
      // The two searches' paths differ about this word only: compare them from the end
      // of the word before to the start of the word after, in either path.
      int a = 0, b = frames - 1;
      if (w > 0) a = std::min(result->words[w - 1].lastFrame, std::max(wordSegs[w - 1].ef, vowels[w - 1].ef)) + 1;
      if (w + 1 < names.size()) b = std::max(result->words[w + 1].firstFrame, wordSegs[w + 1].sf) - 1;
      double gain = 0;
      for (int k = std::max(0, a); k <= std::min(frames - 1, b); ++k) gain += changed[size_t(k)] - forced[size_t(k)];
      PhoneScore& sound = ws.phones[size_t(v.pos)];
      ws.change.pos = v.pos;
      ws.change.said = v.said;
      ws.change.added = v.added;
      ws.change.margin = gain / std::max(1, ws.lastFrame - ws.firstFrame + 1);
      ws.change.addedFrames = v.added.empty() ? 0 : vowels[w].ef - vowels[w].sf + 1;
      if (TellsChange(RuleFor(sound.phone, v.said, v.added), sound, ws.change)) {
        sound.said = v.said;
        sound.added = v.added;
        if (!v.added.empty()) {
          sound.addedFirst = std::clamp(vowels[w].sf, 0, frames - 1);
          sound.addedLast = std::clamp(vowels[w].ef, 0, frames - 1);
        }
        ws.weakPhone = v.pos;
        continue;
      }
    }
    // The word search found no change clear enough: the phone search and the loop may
    // still have heard one sound said as another.
    for (size_t p = 0; p < ws.phones.size(); ++p) {
      PhoneScore& sound = ws.phones[p];
      std::string said;
      if (HeardWithoutWordSearch(sound, &said)) {
        sound.said = said;
        ws.weakPhone = int(p);
        break;
      }
    }
  }
}

// ps_set_jsgf_string would do this too but keeps the parsed grammar for ever.
bool CScorer::SetGrammar(ps_decoder_t* ps, const std::string& name, const std::string& jsgfText) {
  jsgf_t* jsgf = jsgf_parse_string(jsgfText.c_str(), nullptr);
  if (!jsgf) return false;
  bool ok = false;
  if (jsgf_rule_t* rule = jsgf_get_public_rule(jsgf)) {
    float lw = float(cmd_ln_float32_r(ps_get_config(ps), "-lw"));
    if (fsg_model_t* fsg = jsgf_build_fsg(jsgf, rule, ps_get_logmath(ps), lw)) {
      ok = ps_set_fsg(ps, name.c_str(), fsg) >= 0;
      fsg_model_free(fsg);  // the search keeps its own reference
    }
  }
  jsgf_grammar_free(jsgf);
  return ok;
}

void CScorer::Feed(const int16_t* samples, long n) {
  if (!m_inUtterance || n <= 0) return;
  for (long i = 0; i < n; ++i) {
    m_partFrame.push_back(samples[i]);
    if (m_partFrame.size() < size_t(FRAME_SAMPLES)) continue;
    m_frameDb.push_back(m_frameLevel.Feed(m_partFrame.data()));
    m_partFrame.clear();
  }
  ps_process_raw(m_forced, samples, size_t(n), FALSE, FALSE);
  ps_process_raw(m_loop, samples, size_t(n), FALSE, FALSE);
  FollowMean(m_forced);
  FollowMean(m_loop);
  if (m_phoneUtterance) {
    ps_process_raw(m_phones, samples, size_t(n), FALSE, FALSE);
    FollowMean(m_phones);
  }
  if (m_variantUtterance) {
    ps_process_raw(m_variants, samples, size_t(n), FALSE, FALSE);
    FollowMean(m_variants);
  }
}

namespace {

// The sentence's sounds as the phone search placed them and took them, into the words
// they belong to.
// The free loop's phone in each frame ("" where it has none).
std::vector<std::string> LoopPhones(const std::vector<Segment>& loop, int frames) {
  std::vector<std::string> out(size_t(std::max(frames, 0)));
  for (const Segment& s : loop)
    for (int f = std::max(0, s.sf); f <= std::min(frames - 1, s.ef); ++f) out[size_t(f)] = s.word;
  return out;
}

// What the free loop heard over a sound: frames of the sound itself, and frames of a
// sound Korean speakers say for it; after a word's last consonant, frames of a vowel
// within the few that follow it.
void HearInLoop(const std::vector<std::string>& loop, bool last, PhoneScore* sound) {
  const int frames = int(loop.size());
  const auto& others = ConfusedSounds(sound->phone);
  for (int f = std::max(0, sound->firstFrame); f <= std::min(frames - 1, sound->lastFrame); ++f) {
    sound->loopOwn += loop[size_t(f)] == sound->phone;
    sound->loopOther += std::find(others.begin(), others.end(), loop[size_t(f)]) != others.end();
  }
  if (!last || !others.empty()) return;
  const int from = sound->lastFrame + 1;
  for (int f = std::max(0, from); f < std::min(frames, from + LOOP_VOWEL_FRAMES); ++f)
    sound->loopOther += IsVowelPhone(loop[size_t(f)]);
}

void AlignPhones(ps_decoder_t* search, const std::vector<std::vector<std::vector<std::string>>>& words,
                 const std::vector<std::string>& loop, UtteranceScore* result, int frames) {
  int32 best = 0;
  const char* hyp = ps_get_hyp(search, &best);
  if (!hyp || !*hyp) return;
  std::vector<Segment> segs;
  for (const Segment& seg : Segments(search))
    if (!IsFiller(seg.word)) segs.push_back(seg);
  std::vector<std::string> names;
  for (const Segment& seg : segs) names.push_back(seg.word);
  std::vector<std::vector<SaidSound>> said;
  if (words.size() != result->words.size() || !ReadSaidSounds(names, words, &said)) return;
  // A sound left out sits, with no frames of its own, where it would have been.
  int at = 0;
  for (size_t w = 0; w < said.size(); ++w) {
    for (const SaidSound& s : said[w]) {
      PhoneScore sound;
      sound.phone = s.phone;
      sound.said = s.said;
      sound.added = s.added;
      sound.searched = s.said;
      sound.searchedAdded = s.added;
      if (s.token >= 0) {
        sound.firstFrame = std::clamp(segs[size_t(s.token)].sf, 0, frames - 1);
        sound.lastFrame = std::clamp(segs[size_t(s.token)].ef, 0, frames - 1);
        at = sound.lastFrame + 1;
      } else {
        sound.firstFrame = std::min(at, frames - 1);
        sound.lastFrame = sound.firstFrame - 1;
      }
      if (s.addedToken >= 0) {
        sound.addedFirst = std::clamp(segs[size_t(s.addedToken)].sf, 0, frames - 1);
        sound.addedLast = std::clamp(segs[size_t(s.addedToken)].ef, 0, frames - 1);
        at = sound.addedLast + 1;
      }
      result->words[w].phones.push_back(sound);
    }
    auto& phones = result->words[w].phones;
    for (size_t p = 0; p < phones.size(); ++p) HearInLoop(loop, p + 1 == phones.size(), &phones[p]);
  }
}

}  // namespace

UtteranceScore CScorer::End() {
  UtteranceScore result;
  if (!m_inUtterance) return result;
  m_inUtterance = false;
  ps_end_utt(m_forced);
  ps_end_utt(m_loop);
  const bool phones = m_phoneUtterance;
  m_phoneUtterance = false;
  if (phones) ps_end_utt(m_phones);
  const bool variants = m_variantUtterance;
  m_variantUtterance = false;
  if (variants) ps_end_utt(m_variants);
  int32 best = 0;
  const char* hyp = ps_get_hyp(m_forced, &best);
  if (!hyp || !*hyp) return result;
  std::vector<Segment> forcedSegs = Segments(m_forced);
  std::vector<Segment> loopSegs = Segments(m_loop);
  if (forcedSegs.empty() || loopSegs.empty()) return result;
  result.frames = std::max(forcedSegs.back().ef, loopSegs.back().ef) + 1;
  int frames = result.frames;
  for (const Segment& s : forcedSegs) result.forcedPath.push_back({s.word, s.sf, s.ef, s.ascr});
  for (const Segment& s : loopSegs) result.loopPath.push_back({s.word, s.sf, s.ef, s.ascr});
  std::vector<double> f = PerFrame(forcedSegs, frames);
  std::vector<double> l = PerFrame(loopSegs, frames);
  // A wrongly said word is often squeezed by the forced search and the audio it does
  // not fit is taken by the silence or filler beside it. So each filler's shortfall
  // against the loop is charged to its neighbouring words, shared in proportion to how
  // badly each fits on its own frames (all of it to the one at either end when there is
  // only one); the word's own frames stay the divisor. In a noisy room a filler's frames
  // count by how far they stand above the room (FrameTrust): the loop fits the room's
  // noise better than silence does, and that would be charged to the first and last
  // words and to those beside a pause.
  std::vector<int> segWord(forcedSegs.size(), -1);
  for (size_t i = 0; i < forcedSegs.size(); ++i) {
    if (IsFiller(forcedSegs[i].word)) continue;
    segWord[i] = int(result.words.size());
    WordScore w;
    w.word = forcedSegs[i].word;
    w.firstFrame = std::max(0, forcedSegs[i].sf);
    w.lastFrame = std::min(frames - 1, forcedSegs[i].ef);
    result.words.push_back(w);
  }
  if (result.words.empty()) return result;
  std::vector<double> deficit(result.words.size(), 0.0);
  std::vector<double> fillerDeficit(forcedSegs.size(), 0.0);
  result.levels = MeasureLevels(m_frameDb, nullptr);
  const std::vector<double> trust = FrameTrust(m_frameDb, result.levels, frames);
  double sum = 0, count = 0;
  for (size_t i = 0; i < forcedSegs.size(); ++i) {
    int a = std::max(0, forcedSegs[i].sf), b = std::min(frames - 1, forcedSegs[i].ef);
    double d = 0;
    for (int k = a; k <= b; ++k) d += f[size_t(k)] - l[size_t(k)];
    if (segWord[i] >= 0) {
      deficit[size_t(segWord[i])] += d;
      for (int k = a; k <= b; ++k) {
        sum += trust[size_t(k)] * (f[size_t(k)] - l[size_t(k)]);
        count += trust[size_t(k)];
      }
    } else {
      // The utterance's shortfall counts the fillers too, over the frames of the words:
      // talk that is not the sentence, parked in silence and fillers, must cost. Frames
      // that are near enough to what the loop finds (a quiet room) cost nothing, or
      // short phrases with their silences around would be judged by the room.
      for (int k = a; k <= b; ++k)
        sum += trust[size_t(k)] * std::min(0.0, f[size_t(k)] - l[size_t(k)] + FILLER_ALLOWANCE);
      for (int k = a; k <= b; ++k) fillerDeficit[i] += trust[size_t(k)] * (f[size_t(k)] - l[size_t(k)]);
    }
  }
  auto ownGop = [&](int w) {
    const WordScore& ws = result.words[size_t(w)];
    return deficit[size_t(w)] / std::max(1, ws.lastFrame - ws.firstFrame + 1);
  };
  std::vector<double> charged(result.words.size(), 0.0);
  for (size_t i = 0; i < forcedSegs.size(); ++i) {
    if (segWord[i] >= 0) continue;
    int prev = -1, next = -1;
    for (size_t j = i; j-- > 0;)
      if (segWord[j] >= 0) {
        prev = segWord[j];
        break;
      }
    for (size_t j = i + 1; j < forcedSegs.size(); ++j)
      if (segWord[j] >= 0) {
        next = segWord[j];
        break;
      }
    if (prev < 0 || next < 0) {
      if (prev >= 0 || next >= 0) charged[size_t(prev < 0 ? next : prev)] += fillerDeficit[i];
      continue;
    }
    const double before = std::min(0.0, ownGop(prev)), after = std::min(0.0, ownGop(next));
    const double share = before + after < 0 ? before / (before + after) : 0.5;
    charged[size_t(prev)] += share * fillerDeficit[i];
    charged[size_t(next)] += (1.0 - share) * fillerDeficit[i];
  }
  for (size_t w = 0; w < deficit.size(); ++w) deficit[w] += charged[w];
  for (size_t w = 0; w < result.words.size(); ++w) {
    WordScore& ws = result.words[w];
    ws.gop = deficit[w] / std::max(1, ws.lastFrame - ws.firstFrame + 1);
    ws.score = WordGopToScore(ws.gop);
    if (!result.text.empty()) result.text += ' ';
    result.text += ws.word;
  }
  result.matched = true;
  result.gop = NoiseStretch(result.levels) * sum / std::max(1.0, count);
  result.measure = GopToMeasure(result.gop);
  result.pron = GopToPron(result.gop);
  if (phones) {
    AlignPhones(m_phones, m_phoneWords, LoopPhones(loopSegs, frames), &result, frames);
    if (variants) ReadVariants(f, &result);
  }
  return result;
}

UtteranceScore CScorer::ScoreRecording(const std::vector<std::string>& alternatives,
                                       const std::vector<int16_t>& samples) {
  if (!Begin(alternatives, nullptr)) return {};
  Feed(samples.data(), long(samples.size()));
  return End();
}

}  // namespace tv::board
