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
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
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
// Cepstral mean normalisation starts each utterance from the model's mean, weighted as
// this many frames, and then follows the utterance's own mean (see FollowMean).
constexpr int CMN_PRIOR_FRAMES = 100;
// A sound that the phone search took for another is told when its own phone also fits
// its frames at least this much worse per frame than the best single phone; a vowel
// after a last consonant, when silence fits the vowel's frames this much worse than the
// vowel (measured with the phoneme table of bench/board's room benchmark).
constexpr double PHONE_OTHER_GOP = -5.0;
constexpr double PHONE_ADDED_GOP = -20.0;
// What a sound left out counts as, per frame.
constexpr double PHONE_LEFT_OUT_GOP = -60.0;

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

ps_decoder_t* FreeDecoder(ps_decoder_t* ps) {
  ps_free(ps);
  return nullptr;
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
  if (m_judge) ps_free(m_judge);
}

namespace {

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
  m_judgedWords = c.judgedWords;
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
  cmd_ln_t* forced = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", c.modelDir.c_str(), "-dict",
                                 dictionary.c_str(), "-compallsen", "yes", "-bestpath", "no",
                                 "-remove_silence", "no", "-remove_noise", "yes", "-wip", "1.0",
                                 "-pip", "1.0", "-beam", "1e-100", "-pbeam", "1e-100", "-wbeam",
                                 "1e-80", "-dither", "no", nullptr);
  if (forced) m_forced = ps_init(forced);
  if (forced) cmd_ln_free_r(forced);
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
    cmd_ln_t* phones = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", c.modelDir.c_str(), "-dict",
                                   phoneDictionary.Path().c_str(), "-compallsen", "yes", "-bestpath", "no",
                                   "-remove_silence", "no", "-remove_noise", "yes", "-wip", "1.0", "-pip",
                                   "1.0", "-beam", "1e-100", "-pbeam", "1e-100", "-wbeam", "1e-80",
                                   "-dither", "no", nullptr);
    if (phones) m_phones = ps_init(phones);
    if (phones) cmd_ln_free_r(phones);
    if (m_phones) m_phonesMean = ModelMean(m_phones);
    // The judge of single sounds: exactly the frames given, no silence or filler
    // around, no noise tracking (a few frames of speech would be taken for the noise).
    cmd_ln_t* judge = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", c.modelDir.c_str(), "-dict",
                                  phoneDictionary.Path().c_str(), "-compallsen", "yes", "-bestpath", "no",
                                  "-remove_silence", "no", "-remove_noise", "no", "-fsgusefiller", "yes",
                                  "-wip", "1.0", "-pip", "1.0", "-beam", "1e-100", "-pbeam", "1e-100",
                                  "-wbeam", "1e-80", "-dither", "no", nullptr);
    if (judge) m_judge = ps_init(judge);
    if (judge) cmd_ln_free_r(judge);
    // One search per phone, and one that takes whichever phone (or silence) fits best.
    std::string any;
    for (const PronEntry& e : PhoneSearchEntries()) {
      if (e.name.rfind("p_", 0) != 0) continue;
      any += (any.empty() ? "" : " | ") + e.name;
      if (m_judge && !SetGrammar(m_judge, "one_" + e.name, OneOf(e.name))) m_judge = FreeDecoder(m_judge);
    }
    if (m_judge && !SetGrammar(m_judge, "any", OneOf(any))) m_judge = FreeDecoder(m_judge);
    if (!m_judge && m_phones) m_phones = FreeDecoder(m_phones);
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
  // Sounds are told for a sentence, not for the command phrases.
  m_phoneUtterance = false;
  m_phoneWords.clear();
  if (m_phones && alternatives.size() == 1) {
    const std::string jsgf = PhoneJsgf(alternatives[0], &m_phoneWords);
    if (!jsgf.empty() && SetGrammar(m_phones, name, jsgf) && ps_set_search(m_phones, name.c_str()) >= 0) {
      RestartMean(m_phones, m_phonesMean);
      m_phoneUtterance = ps_start_utt(m_phones) >= 0;
      m_samples.clear();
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
  ps_process_raw(m_forced, samples, size_t(n), FALSE, FALSE);
  ps_process_raw(m_loop, samples, size_t(n), FALSE, FALSE);
  FollowMean(m_forced);
  FollowMean(m_loop);
  if (m_phoneUtterance) {
    ps_process_raw(m_phones, samples, size_t(n), FALSE, FALSE);
    FollowMean(m_phones);
    m_samples.insert(m_samples.end(), samples, samples + n);
  }
}

namespace {

// The sentence's sounds as the phone search placed them and took them, into the words
// they belong to.
void AlignPhones(ps_decoder_t* search, const std::vector<std::vector<std::vector<std::string>>>& words,
                 UtteranceScore* result, int frames) {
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
  }
}

// The acoustic score of the search's hypothesis; false when it found none.
bool HypothesisScore(ps_decoder_t* ps, double* ascr, std::string* word) {
  int32 best = 0;
  const char* hyp = ps_get_hyp(ps, &best);
  if (!hyp || !*hyp) return false;
  *ascr = 0;
  for (const Segment& s : Segments(ps)) {
    *ascr += s.ascr;
    if (!IsFiller(s.word) && word) *word = s.word;
  }
  return true;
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
  int32 best = 0;
  const char* hyp = ps_get_hyp(m_forced, &best);
  if (!hyp || !*hyp) return result;
  std::vector<Segment> forcedSegs = Segments(m_forced);
  std::vector<Segment> loopSegs = Segments(m_loop);
  if (forcedSegs.empty() || loopSegs.empty()) return result;
  result.frames = std::max(forcedSegs.back().ef, loopSegs.back().ef) + 1;
  int frames = result.frames;
  std::vector<double> f = PerFrame(forcedSegs, frames);
  std::vector<double> l = PerFrame(loopSegs, frames);
  // A wrongly said word is often squeezed by the forced search and the audio it does
  // not fit is taken by the silence or filler beside it. So each filler's shortfall
  // against the loop is charged to the neighbouring word that fits worse on its own
  // frames (the one at either end when there is only one); the word's own frames stay
  // the divisor.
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
  double sum = 0;
  int count = 0;
  for (size_t i = 0; i < forcedSegs.size(); ++i) {
    int a = std::max(0, forcedSegs[i].sf), b = std::min(frames - 1, forcedSegs[i].ef);
    double d = 0;
    for (int k = a; k <= b; ++k) d += f[size_t(k)] - l[size_t(k)];
    if (segWord[i] >= 0) {
      deficit[size_t(segWord[i])] += d;
      sum += d;
      count += std::max(0, b - a + 1);
    } else {
      // The utterance's shortfall counts the fillers too, over the frames of the words:
      // talk that is not the sentence, parked in silence and fillers, must cost. Frames
      // that are near enough to what the loop finds (a quiet room) cost nothing, or
      // short phrases with their silences around would be judged by the room.
      for (int k = a; k <= b; ++k)
        sum += std::min(0.0, f[size_t(k)] - l[size_t(k)] + FILLER_ALLOWANCE);
      fillerDeficit[i] = d;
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
    int to = prev < 0 ? next : next < 0 ? prev : (ownGop(prev) < ownGop(next) ? prev : next);
    if (to >= 0) charged[size_t(to)] += fillerDeficit[i];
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
  result.gop = sum / std::max(1, count);
  result.measure = GopToMeasure(result.gop);
  result.pron = GopToPron(result.gop);
  if (phones) {
    AlignPhones(m_phones, m_phoneWords, &result, frames);
    JudgeSounds(&result);
  }
  return result;
}

// Each sound of the weakest words over its own frames: the expected phone against the
// best single phone (or silence) for the same frames, per frame. Judged alone, a sound
// keeps its own audio; spread over the free loop's segments, which seldom match the
// sentence's sounds, a short sound would be judged by its neighbours. A sound that the
// phone search took for another, left out or followed by a vowel counts as weaker.
void CScorer::JudgeSounds(UtteranceScore* result) {
  std::vector<size_t> order;
  for (size_t w = 0; w < result->words.size(); ++w)
    if (!result->words[w].phones.empty()) order.push_back(w);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return result->words[a].gop < result->words[b].gop; });
  if (m_judgedWords > 0 && order.size() > size_t(m_judgedWords)) order.resize(size_t(m_judgedWords));
  if (order.empty()) return;
  // The utterance's cepstra once; each sound is then searched over its own frames.
  fe_t* fe = ps_get_fe(m_judge);
  mfcc_t** cep = nullptr;
  int32 cepFrames = 0;
  if (!fe || fe_start_utt(fe) < 0 ||
      fe_process_utt(fe, m_samples.data(), m_samples.size(), &cep, &cepFrames) < 0 || !cep)
    return;
  // Normalised by the utterance's own mean: the other searches' mean is of features with
  // the noise removed.
  std::vector<float> mean(size_t(fe_get_output_size(fe)), 0.0f);
  for (int f = 0; f < cepFrames; ++f)
    for (size_t i = 0; i < mean.size(); ++i) mean[i] += float(cep[f][i]) / float(std::max(1, int(cepFrames)));
  // Per frame, how much worse `phone` fits frames first..last than the best of all
  // (or than `against` when given).
  auto judge = [&](const std::string& phone, const std::string& against, int first, int last, std::string* heard) {
    // Two frames more on either side: the live features lose some at the ends.
    const int a = std::max(0, first - 2), b = std::min(int(cepFrames) - 1, last + 2);
    if (b < a) return 0.0;
    double score[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      const std::string search = pass == 0 ? "one_p_" + AsciiLower(phone) : against.empty() ? "any" : "one_p_" + AsciiLower(against);
      if (ps_set_search(m_judge, search.c_str()) < 0) return 0.0;
      RestartMean(m_judge, mean);
      if (ps_start_utt(m_judge) < 0) return 0.0;
      ps_process_cep(m_judge, cep + a, b - a + 1, FALSE, FALSE);
      ps_end_utt(m_judge);
      // Frames that no phone covers tell nothing; frames that only the expected phone
      // cannot cover, that it fits as badly as anything can.
      if (!HypothesisScore(m_judge, &score[pass], pass == 0 ? nullptr : heard)) {
        if (pass == 1) return 0.0;
        score[0] = -1e9;
      }
    }
    if (score[0] < -1e8) return WORD_GOP_BAD;
    if (heard->rfind("p_", 0) == 0) *heard = AsciiUpper(heard->substr(2));
    return std::min(0.0, score[0] - score[1]) / std::max(1, last - first + 1);
  };
  // The weakest words have every sound judged, the others only the sounds that the
  // phone search took for something else.
  std::vector<bool> whole(result->words.size(), false);
  for (size_t w : order) whole[w] = true;
  for (size_t w = 0; w < result->words.size(); ++w) {
    WordScore& ws = result->words[w];
    double weakest = 1.0;
    for (size_t p = 0; p < ws.phones.size(); ++p) {
      PhoneScore& sound = ws.phones[p];
      const bool other = sound.said != sound.phone;
      if (!whole[w] && !other && sound.added.empty()) continue;
      sound.judged = true;
      if (sound.said.empty()) sound.gop = PHONE_LEFT_OUT_GOP;
      else sound.gop = judge(sound.phone, "", sound.firstFrame, sound.lastFrame, &sound.heard);
      bool weak = other && sound.gop < PHONE_OTHER_GOP;
      if (!sound.added.empty()) {
        // The vowel counts when silence does not fit its frames about as well.
        std::string h;
        sound.addedGop = judge("SIL", sound.added, sound.addedFirst, sound.addedLast, &h);
        if (sound.addedGop < PHONE_ADDED_GOP) weak = true;
        else sound.added.clear();
      }
      if (weak && sound.gop < weakest) {
        weakest = sound.gop;
        ws.weakPhone = int(p);
      }
    }
  }
  fe_free_2d(cep);
}

UtteranceScore CScorer::ScoreRecording(const std::vector<std::string>& alternatives,
                                       const std::vector<int16_t>& samples) {
  if (!Begin(alternatives, nullptr)) return {};
  Feed(samples.data(), long(samples.size()));
  return End();
}

}  // namespace tv::board
