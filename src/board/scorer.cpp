#include "board/scorer.h"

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
  if (!SetGrammar(name, Jsgf(alternatives)) || ps_set_search(m_forced, name.c_str()) < 0) {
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

// ps_set_jsgf_string would do this too but keeps the parsed grammar for ever.
bool CScorer::SetGrammar(const std::string& name, const std::string& jsgfText) {
  jsgf_t* jsgf = jsgf_parse_string(jsgfText.c_str(), nullptr);
  if (!jsgf) return false;
  bool ok = false;
  if (jsgf_rule_t* rule = jsgf_get_public_rule(jsgf)) {
    float lw = float(cmd_ln_float32_r(ps_get_config(m_forced), "-lw"));
    if (fsg_model_t* fsg = jsgf_build_fsg(jsgf, rule, ps_get_logmath(m_forced), lw)) {
      ok = ps_set_fsg(m_forced, name.c_str(), fsg) >= 0;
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
}

UtteranceScore CScorer::End() {
  UtteranceScore result;
  if (!m_inUtterance) return result;
  m_inUtterance = false;
  ps_end_utt(m_forced);
  ps_end_utt(m_loop);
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
  return result;
}

UtteranceScore CScorer::ScoreRecording(const std::vector<std::string>& alternatives,
                                       const std::vector<int16_t>& samples) {
  if (!Begin(alternatives, nullptr)) return {};
  Feed(samples.data(), long(samples.size()));
  return End();
}

}  // namespace tv::board
