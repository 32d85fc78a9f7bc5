// talvenor-speech: checks an installation's speech engine from the command line and
// prints the messages the player's window would receive.
//   talvenor-speech say TEXT
//   talvenor-speech listen GRAMMAR INDEX [WAV]
// A bad command line, an INDEX that is not a caption number or one beyond the grammar
// exits with 2. The audio backends are those of the settings (docs/speech.md); a WAV given to listen
// is used as the learner instead of the microphone.

#include "board/board_engine.h"
#include "board/grammar.h"
#include "platform/winmsg.h"
#include "speech/speech_messages.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class CPrinter : public QObject {
 public:
  CPrinter(bool listening, bool verbose) : m_listening(listening), m_verbose(verbose) {}
  int m_exit = 1;

 protected:
  void customEvent(QEvent* e) override {
    const tv::CWinMessageEvent* m = tv::AsWinMessage(e);
    if (!m) return;
    switch (m->Message()) {
      case tv::WM_SPEECH_LEVEL:
        if (m_verbose || !m_sawLevel)
          std::printf("WM_SPEECH_LEVEL %ld\n", long(intptr_t(m->WParam())));
        m_sawLevel = true;
        break;
      case tv::WM_SPEECH_RESULT:
        std::printf("WM_SPEECH_RESULT %lu \"%s\" (score %lu)\n", (unsigned long)m->WParam(),
                    reinterpret_cast<const char*>(m->LParam()),
                    std::min<unsigned long>((unsigned long)m->WParam() / 70, 100));
        Done(0);
        break;
      case tv::WM_SPEECH_NOMATCH:
        std::printf("WM_SPEECH_NOMATCH\n");
        Done(0);
        break;
      case tv::WM_TTS_DONE:
        std::printf("WM_TTS_DONE %ld\n", long(m->LParam()));
        if (!m_listening) Done(0);
        break;
      default:
        std::printf("message 0x%X\n", m->Message());
    }
    std::fflush(stdout);
  }

 private:
  void Done(int code) {
    m_exit = code;
    QCoreApplication::exit(code);
  }
  bool m_listening, m_verbose;
  bool m_sawLevel = false;
};

// A caption index as the player passes it: decimal digits only, no sign, within
// unsigned range.
bool ParseIndex(const char* text, unsigned* out) {
  if (!text || !*text) return false;
  unsigned long long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + unsigned(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = unsigned(v);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: talvenor-speech say TEXT\n"
               "       talvenor-speech listen GRAMMAR INDEX [WAV]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  bool listen = cmd == "listen";
  if (!(cmd == "say" && argc == 3) && !(listen && (argc == 4 || argc == 5))) return Usage();
  unsigned index = 0;
  if (listen && !ParseIndex(argv[3], &index)) {
    std::fprintf(stderr, "talvenor-speech: INDEX must be a caption number (0, 1, 2, ...), not \"%s\"\n",
                 argv[3]);
    return 2;
  }
  if (listen) {
    // Out of range is the caller's mistake too, told before any device is opened.
    std::vector<std::string> sentences;
    std::string error;
    if (!tv::board::LoadGrammarFile(argv[2], &sentences, &error)) {
      std::fprintf(stderr, "talvenor-speech: %s\n", error.c_str());
      return 1;
    }
    if (index >= sentences.size()) {
      std::fprintf(stderr, "talvenor-speech: caption %u is beyond the grammar, which has %zu (0 to %zu)\n",
                   index, sentences.size(), sentences.size() ? sentences.size() - 1 : 0);
      return 2;
    }
  }
  if (listen && argc == 5) setenv("TALVENOR_SPEECH_INPUT", (std::string("file:") + argv[4]).c_str(), 1);
  QCoreApplication app(argc, argv);
  CPrinter printer(listen, std::getenv("TALVENOR_SPEECH_VERBOSE") != nullptr);

  // The engine's work files go into a folder of our own (mode 0700), removed at the end:
  // names in a shared /tmp that others can guess could be links planted there.
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/talvenor-speech-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::fprintf(stderr, "talvenor-speech: cannot make a temporary folder: %s\n", std::strerror(errno));
    return 1;
  }
  struct CRemoveDir {
    std::string path;
    ~CRemoveDir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } removeDir{dir};
  tv::board::SpeechSettings settings = tv::board::LoadSpeechSettings();
  tv::board::CBoardEngine engine(settings);
  std::string grammar;
  if (listen) {
    grammar = argv[2];
  } else {
    // say needs no grammar of the user's; an empty one satisfies Initialize.
    grammar = dir + "/say.grm";
  }
  std::string asr = dir + "/asr.pcm", tts = dir + "/tts.pcm";
  if (!listen && !tv::board::SaveGrammarFile(grammar, {}, nullptr)) return 1;
  int ok = engine.Initialize(&printer, grammar.c_str(), asr.c_str(), tts.c_str());
  if (!ok) {
    std::fprintf(stderr, "talvenor-speech: Initialize failed\n");
    return 1;
  }
  std::printf("Initialize 1, TtsIsEnable %d\n", engine.TtsIsEnable());
  if (listen) {
    int r = engine.ActivateStartSentence(index, 500, 0);
    std::printf("ActivateStartSentence %d\n", r);
    if (!r) return 1;
  } else {
    int r = engine.TtsPlay(argv[2], 1);
    std::printf("TtsPlay %d\n", r);
    if (!r) return 1;
  }
  std::fflush(stdout);
  int code = app.exec();
  if (listen && code == 0) {
    tv::WORD_SCORE_INFO words;
    if (engine.GetWordScoreInfo(&words)) {
      for (uint32_t i = 0; i < words.nCount; ++i)
        std::printf("  word %s %d\n", words.szWord[i], words.nScore[i]);
    }
    // What the pronunciation screen's hint line would tell, weakest word first.
    std::vector<tv::WeakSound> sounds;
    engine.GetWeakSounds(&sounds, 50);
    for (const tv::WeakSound& s : sounds)
      std::printf("  sound %s %s %s -> %s%s%s\n", s.word.c_str(), s.letters.c_str(), s.phone.c_str(),
                  s.said.empty() ? "(left out)" : s.said.c_str(), s.added.empty() ? "" : " + ", s.added.c_str());
  }
  engine.AllStop(0);
  return code;
}
