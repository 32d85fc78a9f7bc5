// Voice commands as the film screens use them: the engine listens for the five phrases
// (CNCStart) and a phrase runs its command when its raw score reaches the learner's
// iCncConf (3000, 4000 or 5000; 4000 unless changed). Learners are synthesised: each
// phrase by several espeak-ng voices at three speeds, and other talk (film sentences,
// words of a phrase on their own) that must not run a command. Fed through the file
// input as a microphone would give it. Prints one table.
//   command_bench [--quick]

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
#include <thread>
#include <unistd.h>

using namespace tv::board;

namespace {

// The texts must equal what the engine reports letter for letter, because a phrase counts as run
// when the two strings are the same.
const char* const PHRASES[] = {"play movie", "hold on movie", "stop movie", "previous scene", "next scene"};
// Talk that is no command: film sentences, and a phrase's words on their own or in
// other words.
const char* const OTHER_TALK[] = {"good morning leo did you sleep well", "please open the window",
                                  "the storm is over", "what a lovely scene", "i love this movie",
                                  "stop it", "next time", "hold on", "the previous one", "play with me"};
const char* const VOICES[] = {"en-us", "en-us+f3", "en-us+m3", "en-gb", "en-us+f5", "en-us+m7"};
const int RATES[] = {130, 160, 190};
// The table's heading spells these three out by hand, in this order.
const int THRESHOLDS[] = {3000, 4000, 5000};

struct Heard {
  bool matched = false;
  unsigned long raw = 0;
  std::string text;
};

class CWindow : public QObject {
 public:
  std::vector<Heard> m_heard;

 protected:
  // For a result, LParam carries a pointer to the recognised text. It is copied into a std::string
  // while the event is being handled, so Heard owns its text and can be read after the listening
  // has ended.
  void customEvent(QEvent* e) override {
    if (const auto* m = tv::AsWinMessage(e)) {
      if (m->Message() == tv::WM_SPEECH_RESULT)
        m_heard.push_back({true, m->WParam(), reinterpret_cast<const char*>(m->LParam())});
      else if (m->Message() == tv::WM_SPEECH_NOMATCH)
        m_heard.push_back({false, 0, {}});
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && !std::strcmp(argv[1], "--quick");
  QCoreApplication app(argc, argv);
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // string literal.
  char tmpl[] = "/tmp/command-bench-XXXXXX";
  const char* dirp = mkdtemp(tmpl);
  if (!dirp) return 1;
  const std::string dir = dirp;
  const std::string grammar = dir + "/cap01.grm";
  // No caption is activated in this benchmark; one sentence is enough to give Initialize its
  // grammar file.
  if (!SaveGrammarFile(grammar, {"a sentence of the film"}, nullptr)) return 1;

  struct Trial {
    std::string text, wav;
    bool command;
  };
  std::vector<Trial> trials;
  unsigned seed = 1;
  const size_t voices = quick ? 2 : std::size(VOICES);
  for (size_t v = 0; v < voices; ++v)
    for (int rate : RATES) {
      for (const char* p : PHRASES) trials.push_back({p, "", true});
      for (const char* t : OTHER_TALK) trials.push_back({t, "", false});
      // Goes over the group just added, the last 5 + 10 = 15 trials; the second speed covers
      // trials 15 to 29. The index in the file name keeps recordings of different voices and
      // speeds apart.
      for (size_t i = trials.size() - std::size(PHRASES) - std::size(OTHER_TALK); i < trials.size(); ++i) {
        trials[i].wav = dir + "/t" + std::to_string(i) + ".wav";
        if (!WriteWavFile(trials[i].wav, Learner(trials[i].text, VOICES[v], rate, seed++), nullptr)) return 1;
      }
    }

  std::string list;
  // The input plays the files in this order, so heard[i] fits trials[i] as long as the loop below
  // listens once per trial.
  for (const auto& t : trials) list += (list.empty() ? "" : ";") + t.wav;
  SpeechSettings s;
  s.audio.input = "file:" + list;
  s.audio.output = "null";
  CBoardEngine engine(s);
  CWindow window;
  if (!engine.Initialize(&window, grammar.c_str(), (dir + "/asr.pcm").c_str(), (dir + "/tts.pcm").c_str())) {
    std::fprintf(stderr, "Initialize failed\n");
    return 1;
  }
  std::vector<Heard> heard;
  for (size_t i = 0; i < trials.size(); ++i) {
    // Emptied before listening starts, so that front() below is this trial's first answer and not
    // an earlier one.
    window.m_heard.clear();
    engine.CNCStart(1);
    while (window.m_heard.empty()) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.CNCStop();
    heard.push_back(window.m_heard.front());
  }

  std::printf("Voice commands: %zu phrases said, %zu other utterances (%zu voices x %zu speeds)\n\n",
              voices * std::size(RATES) * std::size(PHRASES), voices * std::size(RATES) * std::size(OTHER_TALK),
              voices, std::size(RATES));
  std::printf("%-44s %8s %8s %8s\n", "iCncConf", "3000", "4000", "5000");
  std::printf("%-44s", "phrases that run their command");
  for (int t : THRESHOLDS) {
    int n = 0, ok = 0;
    for (size_t i = 0; i < trials.size(); ++i) {
      if (!trials[i].command) continue;
      ++n;
      // Three conditions together: a match, the phrase that was said, and a score at the
      // threshold. Another phrase recognised with 4500 does not count here but in the last row.
      ok += heard[i].matched && heard[i].text == trials[i].text && heard[i].raw >= unsigned(t);
    }
    std::printf(" %7.1f%%", 100.0 * ok / n);
  }
  std::printf("\n%-44s", "other talk that runs a command");
  for (int t : THRESHOLDS) {
    int n = 0, bad = 0;
    for (size_t i = 0; i < trials.size(); ++i) {
      if (trials[i].command) continue;
      ++n;
      // The text is not looked at: whichever phrase was heard in the other talk, it would run a
      // command.
      bad += heard[i].matched && heard[i].raw >= unsigned(t);
    }
    std::printf(" %7.1f%%", 100.0 * bad / n);
  }
  std::printf("\n%-44s", "phrases taken for another phrase");
  {
    int n = 0, wrong = 0;
    for (size_t i = 0; i < trials.size(); ++i) {
      if (!trials[i].command) continue;
      ++n;
      // Counted at 4000 alone, the value iCncConf has unless changed, hence one figure instead of
      // three.
      wrong += heard[i].matched && heard[i].text != trials[i].text && heard[i].raw >= 4000;
    }
    std::printf(" %16s %7.1f%%\n", "", 100.0 * wrong / n);
  }
  std::printf("\nraw per utterance (phrase: raw, or - for no match):\n");
  for (size_t i = 0; i < trials.size(); ++i)
    std::printf("  %s %-40s %5lu %s\n", trials[i].command ? "C" : "o", trials[i].text.c_str(), heard[i].raw,
                heard[i].matched ? heard[i].text.c_str() : "-");
  return 0;
}
