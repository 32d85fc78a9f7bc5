// Quality and speed of the speech engine, measured on learners synthesised at run time:
// 30 caption sentences of a demo film, each said by several espeak-ng voices at two
// speeds, fed through the file input exactly as a microphone would be. Prints one table.
//   board_bench [--quick] [--output BACKEND]
// --output pulse (or alsa) measures the first-sample time on a real sound server.

#include "bench_film.h"
#include "board/board_engine.h"
#include "board/grammar.h"
#include "board/synth.h"
#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace tv::board;

namespace {

// --quick keeps the first two entries, so the order decides what the short run covers.
const char* const VOICES[] = {"en-us", "en-us+f3", "en-us+m3", "en-gb", "en-us+f5"};
// The replaced-word recordings are made at the first speed alone.
const int RATES[] = {140, 190};
const char* const REPLACEMENTS[] = {"yellow", "window", "garden", "pencil", "monkey",
                                    "silver", "rabbit", "candle", "jacket", "tiger"};

// The two parts of a window message that the runs read; for WM_SPEECH_RESULT, w is the raw score.
struct Message {
  unsigned msg;
  unsigned long w;
};

// Takes the place of the screen's window. Posted messages reach customEvent while a waiting loop
// pumps processEvents, so a loop that merely slept would not see its result.
class CWindow : public QObject {
 public:
  std::vector<Message> m_messages;

 protected:
  void customEvent(QEvent* e) override {
    if (const auto* m = tv::AsWinMessage(e)) m_messages.push_back({m->Message(), m->WParam()});
  }
};

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  std::string x;
  while (in >> x) w.push_back(x);
  return w;
}

// One listening: the engine expects caption while it hears wav. For kind 1 the file holds another
// caption's sentence, and replaced has a meaning for kind 2 alone.
struct Trial {
  unsigned caption;
  std::string wav;
  int kind;         // 0 right, 1 wrong, 2 replaced word
  size_t replaced;  // index of the replaced word
};

// The defaults describe a no-match: raw 0 lies below all the thresholds, and lowestWord -1 cannot
// equal the index of a replaced word.
struct Outcome {
  unsigned long raw = 0;
  bool matched = false;
  int lowestWord = -1;
};

// Nearest rank: p is scaled to the index range, and the added 0.5 makes the cut to an integer
// round. For ten values the median is index 0.5 * 9 + 0.5 = 5, the sixth smallest. The clamp holds
// p = 1 at the last index, and an empty input gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(std::clamp(p * double(v.size() - 1) + 0.5, 0.0, double(v.size() - 1)));
  return v[i];
}

// Runs the trials through one engine, one listening per file; returns the outcomes.
std::vector<Outcome> Run(const std::vector<Trial>& trials, const std::string& grammar,
                         const std::string& dir, bool realtime,
                         std::vector<UtteranceTiming>* timings) {
  std::string list;
  // Outcome i belongs to trial i because the file list and the loop below follow the same order,
  // with one listening per file. Skipping a trial in one of them would shift the results after it.
  for (const auto& t : trials) list += (list.empty() ? "" : ";") + t.wav;
  SpeechSettings s;
  s.audio.input = "file:" + list;
  s.audio.output = "null";
  s.audio.realtime = realtime;
  CBoardEngine engine(s);
  CWindow window;
  std::vector<Outcome> out;
  if (!engine.Initialize(&window, grammar.c_str(), (dir + "/asr.pcm").c_str(),
                         (dir + "/tts.pcm").c_str())) {
    std::fprintf(stderr, "Initialize failed\n");
    // The empty list is the failure signal: main compares the number of outcomes with the number
    // of trials.
    return out;
  }
  for (const auto& t : trials) {
    // A message left over from the previous trial would otherwise be taken for this one's result.
    window.m_messages.clear();
    engine.ActivateStartSentence(t.caption, 500, 0);
    Outcome o;
    // Messages of other kinds may arrive first and are passed over; a result or a no-match ends
    // the wait.
    for (;;) {
      QCoreApplication::processEvents();
      auto it = std::find_if(window.m_messages.begin(), window.m_messages.end(), [](const Message& m) {
        return m.msg == tv::WM_SPEECH_RESULT || m.msg == tv::WM_SPEECH_NOMATCH;
      });
      if (it != window.m_messages.end()) {
        o.matched = it->msg == tv::WM_SPEECH_RESULT;
        o.raw = o.matched ? it->w : 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tv::WORD_SCORE_INFO info;
    // The word scores are fetched before AllStop and the next activation, while this trial's
    // result is the latest one.
    if (o.matched && engine.GetWordScoreInfo(&info)) {
      uint32_t lowest = 0;
      for (uint32_t i = 1; i < info.nCount; ++i)
        if (info.nScore[i] < info.nScore[lowest]) lowest = i;
      // The strict comparison keeps the earlier word on a tie: scores 40, 25, 25 give word 1.
      o.lowestWord = int(lowest);
    }
    engine.AllStop(0);
    out.push_back(o);
  }
  if (timings) *timings = engine.TakeTimings();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string output = "null";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--output") && i + 1 < argc) output = argv[++i];
  }
  QCoreApplication app(argc, argv);
  std::string dir = "/tmp/board-bench-" + std::to_string(getpid());
  if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;

  std::vector<std::string> sentences;
  // The normalised text serves both as the grammar's caption and as what the voice says, so the
  // word positions taken from it fit both.
  for (const auto& line : FILM) sentences.push_back(NormalizeSentence(line));
  std::string grammar = dir + "/cap01.grm";
  SaveGrammarFile(grammar, sentences, nullptr);

  size_t voices = quick ? 2 : std::size(VOICES);
  std::vector<Trial> trials;
  // Goes up by one per recording, so no two recordings get the same noise sequence.
  unsigned seed = 1;
  int file = 0;
  auto addWav = [&](const std::string& text, const char* voice, int rate) {
    std::string path = dir + "/u" + std::to_string(file++) + ".wav";
    WriteWavFile(path, Learner(text, voice, rate, seed++), nullptr);
    return path;
  };
  for (size_t i = 0; i < sentences.size(); ++i) {
    std::vector<std::string> words = Words(sentences[i]);
    for (size_t v = 0; v < voices; ++v) {
      for (int rate : RATES) {
        std::string wav = addWav(sentences[i], VOICES[v], rate);
        // One recording serves three listenings: this right one and the two wrong ones after it.
        // Neither offset is a multiple of the 30 sentences, so a wrong caption is not the
        // sentence's own: for i = 20 they are 27 and 36 % 30 = 6.
        trials.push_back({unsigned(i), wav, 0, 0});
        // The same recording against two other captions: a wrong sentence.
        for (size_t off : {7u, 16u}) trials.push_back({unsigned((i + off) % sentences.size()), wav, 1, 0});
      }
      // The sentence with one word replaced.
      size_t k = (i * 3 + v) % words.size();
      // k steps three words per caption and one per voice, wrapped to the sentence length. Caption
      // 4 has nine words, so voice 1 replaces word 13 % 9 = 4, "table", with entry 5, "silver".
      std::vector<std::string> changed = words;
      changed[k] = REPLACEMENTS[(i + v) % std::size(REPLACEMENTS)];
      std::string text;
      for (const auto& w : changed) text += (text.empty() ? "" : " ") + w;
      trials.push_back({unsigned(i), addWav(text, VOICES[v], RATES[0]), 2, k});
    }
  }

  auto t0 = std::chrono::steady_clock::now();
  std::vector<UtteranceTiming> fastTimings;
  // Unpaced, so the whole set runs faster than its audio lasts; the timings give the CPU figure
  // but no meaningful delay.
  std::vector<Outcome> outcomes = Run(trials, grammar, dir, false, &fastTimings);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (outcomes.size() != trials.size()) return 1;

  // Delay: a real-time run of some right sentences, so that recognition keeps pace.
  std::vector<Trial> live;
  // A sentence and voice add seven trials, with the right ones at offsets 0 and 3, so i % 3 takes
  // both speeds of every third such group: trials 0, 3, 21, 24 and so on.
  for (size_t i = 0; i < trials.size() && live.size() < (quick ? 8u : 30u); ++i)
    if (trials[i].kind == 0 && i % 3 == 0) live.push_back(trials[i]);
  std::vector<UtteranceTiming> liveTimings;
  Run(live, grammar, dir, true, &liveTimings);

  std::vector<double> right, wrong;
  int replacedTotal = 0, replacedLowest = 0;
  for (size_t i = 0; i < trials.size(); ++i) {
    const Outcome& o = outcomes[i];
    if (trials[i].kind == 0) right.push_back(double(o.raw));
    else if (trials[i].kind == 1) wrong.push_back(double(o.raw));
    else {
      ++replacedTotal;
      replacedLowest += o.lowestWord == int(trials[i].replaced);
    }
  }
  // An empty list gives 0 rather than a division by zero.
  auto share = [](const std::vector<double>& v, auto pred) {
    return 100.0 * double(std::count_if(v.begin(), v.end(), pred)) / double(std::max<size_t>(1, v.size()));
  };
  // The AUC counted over pairs: the share of right and wrong pairs in which the right one scores
  // higher, a tie counting half. Right 5000 and 3000 against a single wrong 3000 give (1 + 0.5) /
  // 2 = 0.75.
  double auc = 0;
  for (double r : right)
    for (double w : wrong) auc += r > w ? 1.0 : r == w ? 0.5 : 0.0;
  auc /= double(right.size() * wrong.size());

  std::vector<double> delays, cpu;
  double cpuMs = 0, audioMs = 0;
  // Delays are read from the paced run, CPU time from the larger unpaced one.
  for (const auto& t : liveTimings) delays.push_back(t.endToResultMs);
  for (const auto& t : fastTimings) {
    cpuMs += t.cpuMs;
    audioMs += t.audioMs;
  }

  // First sample of speech output after TtsPlay.
  std::vector<double> firstSample;
  {
    SpeechSettings s;
    s.audio.input = "null";
    s.audio.output = output;
    CBoardEngine engine(s);
    CWindow window;
    if (engine.Initialize(&window, grammar.c_str(), (dir + "/asr.pcm").c_str(),
                          (dir + "/tts.pcm").c_str())) {
      for (int k = 0; k < 10; ++k) {
        window.m_messages.clear();
        engine.TtsPlay(FILM[size_t(k)], 1);
        // The first message of whatever kind ends the wait, which is why the list is emptied
        // before TtsPlay.
        while (window.m_messages.empty()) {
          QCoreApplication::processEvents();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        firstSample.push_back(engine.LastTtsFirstSampleMs());
      }
    }
  }

  std::printf("Speech engine quality and speed: %zu right, %zu wrong, %d replaced-word utterances "
              "(%zu voices x %zu speeds), %.0f s\n\n",
              right.size(), wrong.size(), replacedTotal, voices, std::size(RATES), wall);
  std::printf("%-58s %12s %10s %s\n", "figure", "measured", "target", "");
  auto row = [](const char* name, double v, const char* unit, const char* target, bool met) {
    std::printf("%-58s %10.3g%-2s %10s %s\n", name, v, unit, target, met ? "met" : "NOT MET");
  };
  double p3 = share(right, [](double r) { return r >= 3000; });
  double p4 = share(right, [](double r) { return r >= 4000; });
  double p5 = share(right, [](double r) { return r >= 5000; });
  // A no-match was stored as 0, so it counts as a rejection here and as a failure in the three
  // shares above.
  double rej = share(wrong, [](double r) { return r < 3000; });
  row("right sentences passing level 0 (raw >= 3000)", p3, " %", "", true);
  row("right sentences passing level 1 (raw >= 4000)", p4, " %", ">= 95 %", p4 >= 95);
  row("right sentences passing level 2 (raw >= 5000)", p5, " %", "", true);
  row("wrong sentences rejected (raw < 3000)", rej, " %", ">= 95 %", rej >= 95);
  row("AUC of raw score, right against wrong", auc, "", ">= 0.98", auc >= 0.98);
  // Replaced-word utterances without a match stay in the total and so lower this share.
  double low = 100.0 * replacedLowest / std::max(1, replacedTotal);
  row("replaced word gets the lowest word score", low, " %", ">= 80 %", low >= 80);
  double med = Percentile(delays, 0.5), p95 = Percentile(delays, 0.95);
  row("delay end of utterance -> result, median", med, "ms", "<= 300 ms", med <= 300);
  row("delay end of utterance -> result, 95th percentile", p95, "ms", "", true);
  // CPU milliseconds per millisecond of audio: 300 ms spent on 3000 ms of audio is 0.1.
  double rtf = audioMs > 0 ? cpuMs / audioMs : 0;
  row("real-time factor of recognition and scoring (one core)", rtf, "", "<= 0.3", rtf <= 0.3);
  double fs = Percentile(firstSample, 0.5);
  std::string fsName = "TtsPlay -> first sample out, median (" + output + ")";
  row(fsName.c_str(), fs, "ms", "<= 150 ms", fs <= 150);
  std::printf("\nThe utterance ends %d ms after the last speech (the trailing silence of "
              "ActivateStartSentence); the delay above is counted from there.\n", 500);
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
