// Verdict latency of the speech engine: how long after the learner's last word the
// window gets its result. The real engine listens to recordings through the file input
// paced like a microphone; each recording is a demo film sentence said by espeak-ng in a
// quiet room, so where the speech ends is known to the sample. Runs once with the early
// end (the default settings) and once with only the 500 ms trailing silence, and prints
// the distributions and their parts.
//   board_latency_bench [--quick]

#include "bench_film.h"
#include "board/board_engine.h"
#include "board/grammar.h"
#include "platform/winmsg.h"
#include "speech/speech_messages.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tv::board;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double LEAD_S = 0.5;
constexpr double TAIL_S = 1.5;

class CWindow : public QObject {
 public:
  bool m_done = false;
  bool m_matched = false;
  Clock::time_point m_at;

 protected:
  void customEvent(QEvent* e) override {
    const tv::CWinMessageEvent* m = tv::AsWinMessage(e);
    if (!m || m_done) return;
    if (m->Message() == tv::WM_SPEECH_RESULT || m->Message() == tv::WM_SPEECH_NOMATCH) {
      m_at = Clock::now();
      m_done = true;
      m_matched = m->Message() == tv::WM_SPEECH_RESULT && m->WParam() >= 3000;
    }
  }
};

struct Recording {
  std::string path;
  unsigned caption = 0;
  size_t speechEnd = 0;  // first sample after the last word
};

// The room, the speech, the room; the speech ends at its last sample above -44 dBFS.
Recording Make(const std::string& dir, const std::string& text, const char* voice, unsigned caption,
               unsigned seed) {
  SynthVoice v;
  v.name = voice;
  std::vector<int16_t> speech;
  Synthesize(text, v, &speech, nullptr);
  size_t first = 0, last = speech.size();
  while (first < last && std::abs(speech[first]) < 200) ++first;
  while (last > first && std::abs(speech[last - 1]) < 200) --last;
  std::vector<int16_t> out(size_t(LEAD_S * SAMPLE_RATE), 0);
  out.insert(out.end(), speech.begin() + long(first), speech.begin() + long(last));
  Recording r;
  r.caption = caption;
  r.speechEnd = out.size();
  out.resize(out.size() + size_t(TAIL_S * SAMPLE_RATE), 0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 30.0);
  for (auto& s : out) s = int16_t(std::clamp(s + noise(rng), -32768.0, 32767.0));
  r.path = dir + "/learner" + std::to_string(seed) + ".wav";
  WriteWavFile(r.path, out, nullptr);
  return r;
}

struct Sample {
  double totalMs;      // last word -> result delivered to the window
  double quietMs;      // quiet counted after the voice before the end
  double endAfterMs;   // last word -> the chunk with the end frame read
  double workerMs;     // chunk read -> result posted (detection, search end, scoring)
  double cpuMs;        // the worker's CPU for the whole utterance
  double deliverMs;    // posted -> delivered on the window's thread
  double stopMs;       // AllStop on the window's thread right after the result
  bool matched, early;
};

double Pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(std::clamp(p * double(v.size() - 1) + 0.5, 0.0, double(v.size() - 1)))];
}

std::vector<Sample> Run(const std::vector<Recording>& recs, const std::string& grammar, int earlyMs) {
  SpeechSettings s;
  s.audio.output = "null";
  s.audio.realtime = true;
  s.earlyEndMs = earlyMs;
  std::string list;
  for (const auto& r : recs) list += (list.empty() ? "" : ";") + r.path;
  s.audio.input = "file:" + list;
  CBoardEngine engine(s);
  CWindow window;
  std::string dir = "/tmp/board-latency-bench-" + std::to_string(getpid());
  if (!engine.Initialize(&window, grammar.c_str(), (dir + "/asr.pcm").c_str(), (dir + "/tts.pcm").c_str())) {
    std::fprintf(stderr, "Initialize failed\n");
    std::exit(1);
  }
  std::vector<Sample> out;
  for (const Recording& r : recs) {
    window.m_done = false;
    engine.TakeTimings();
    // The file input starts its pace when it is opened, inside this call.
    Clock::time_point t0 = Clock::now();
    if (!engine.ActivateStartSentence(r.caption, 500, 0)) continue;
    Clock::time_point spoken = t0 + std::chrono::microseconds(r.speechEnd * 1000000 / SAMPLE_RATE);
    auto until = Clock::now() + std::chrono::seconds(30);
    while (!window.m_done && Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    Clock::time_point stop0 = Clock::now();
    engine.AllStop(0);
    double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stop0).count();
    std::vector<UtteranceTiming> t = engine.TakeTimings();
    if (!window.m_done || t.empty()) continue;
    const UtteranceTiming& u = t.front();
    Sample x;
    x.totalMs = std::chrono::duration<double, std::milli>(window.m_at - spoken).count();
    x.quietMs = u.quietMs;
    x.deliverMs = std::chrono::duration<double, std::milli>(window.m_at - u.posted).count();
    x.workerMs = u.endToResultMs;
    x.cpuMs = u.cpuMs;
    x.endAfterMs = x.totalMs - x.deliverMs - x.workerMs;
    x.stopMs = stopMs;
    x.matched = window.m_matched;
    x.early = u.early;
    out.push_back(x);
  }
  return out;
}

void Print(const char* name, const std::vector<Sample>& v) {
  auto col = [&](double Sample::*f) {
    std::vector<double> c;
    for (const auto& s : v) c.push_back(s.*f);
    return c;
  };
  int matched = 0, early = 0;
  for (const auto& s : v) {
    matched += s.matched;
    early += s.early;
  }
  std::printf("%s: %zu utterances, %d passed 3000, %d ended early\n", name, v.size(), matched, early);
  std::printf("  %-44s %8s %8s %8s %8s\n", "", "min", "median", "p90", "max");
  struct Row {
    const char* what;
    double Sample::*f;
  } rows[] = {
      {"last word -> result on the window's thread", &Sample::totalMs},
      {"  last word -> end frame read (wait + chunk)", &Sample::endAfterMs},
      {"    of it quiet counted by the detector", &Sample::quietMs},
      {"  end frame read -> posted (worker)", &Sample::workerMs},
      {"  posted -> delivered", &Sample::deliverMs},
      {"worker CPU for the whole utterance", &Sample::cpuMs},
      {"AllStop right after the result", &Sample::stopMs},
  };
  for (const Row& r : rows) {
    std::vector<double> c = col(r.f);
    std::printf("  %-44s %6.1fms %6.1fms %6.1fms %6.1fms\n", r.what, Pct(c, 0), Pct(c, 0.5), Pct(c, 0.9),
                Pct(c, 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && !std::strcmp(argv[1], "--quick");
  static int qargc = 1;
  static char name[] = "board_latency_bench";
  static char* qargv[] = {name, nullptr};
  QCoreApplication app(qargc, qargv);
  std::string dir = "/tmp/board-latency-bench-" + std::to_string(getpid());
  if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;

  size_t count = quick ? 10 : 30;
  std::vector<std::string> sentences;
  for (const auto& line : FILM) sentences.push_back(NormalizeSentence(line));
  std::string grammar = dir + "/cap01.grm";
  if (!SaveGrammarFile(grammar, sentences, nullptr)) return 1;
  std::vector<Recording> recs;
  const char* voices[] = {"en-us", "en-us+f3"};
  for (size_t i = 0; i < std::min(count, sentences.size()); ++i)
    for (unsigned v = 0; v < 2; ++v)
      recs.push_back(Make(dir, sentences[i], voices[v], unsigned(i), unsigned(i * 2 + v + 1)));

  std::printf("Verdict latency: %zu recordings (espeak-ng en-us, en-us+f3), file input paced in real time, "
              "trailing silence 500 ms\n\n", recs.size());
  Print("early end after 200 ms (default)", Run(recs, grammar, 200));
  std::printf("\n");
  Print("trailing silence only (Early End 0)", Run(recs, grammar, 0));
  std::printf("\nThe painting of the verdict by the screen comes on top of these figures.\n");
  return std::system(("rm -rf " + dir).c_str()) == 0 ? 0 : 1;
}
