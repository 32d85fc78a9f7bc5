// Learning quality of the pronunciation screen, measured on its own path: the main
// window on the fake film player with the program's speech engine and the file audio
// input, one demo film part loaded as the disc's title, the learner synthesised with
// several espeak-ng voices. For every demo sentence: the sentence said right, the same
// recording said for another sentence (wrong), and the sentence with one word replaced;
// each at study levels 0, 1 and 2. Every attempt is a whole turn of the screen: Play,
// the model voice, the ready sound, listening, the verdict, the replay. A learner who
// fails the first try says the same again for the retry.
//
// A second run in real time times the end of the learner's speech to the verdict on the
// screen (the paint of the verdict text).
//
//   pron_bench [--quick] [--jobs N]
// The work is split over N processes (default: one per film part and level).

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/app_paths.h"
#include "audio/fake_mixer_device.h"
#include "audio/microphone_mixer.h"
#include "audio/output_volume.h"
#include "board/audio_device.h"
#include "board/board_engine.h"
#include "learning/pron_ids.h"
#include "learning/pron_screen.h"
#include "board/grammar.h"
#include "board/synth.h"
#include "caption_json.h"
#include "captions/caption_file.h"
#include "learning/study_choice.h"
#include "learning/study_list.h"
#include "learning/word_score_graph.h"
#include "mainwnd/main_dlg.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/winmsg.h"
#include "playback/fake_media_player.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

// posix_spawn takes the environment as an argument; handing it this one lets the job processes
// inherit the parent's.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The first voice also speaks the real-time trials, and a quick run uses the first two, so the
// order matters.
const char* const VOICES[] = {"en-us", "en-us+f3", "en-gb", "en-us+m3"};
const char* const REPLACEMENTS[] = {"yellow", "window", "garden", "pencil", "monkey",
                                    "silver", "rabbit", "candle", "jacket", "tiger"};
constexpr int RATE = 150;
// In seconds. The tail is longer than the trailing silence that ends an utterance, so the first
// saying is over before the second begins: tail and next lead-in together give 1.4 s of quiet.
constexpr double LEAD_IN = 0.4, TAIL = 1.0;
// The trailing silence the screen asks the engine for (ActivateStartSentence).
constexpr int TRAILING_MS = 500;

// The number goes through the plan file as a plain int and is the inner key of the results map.
enum Kind { RIGHT = 0, WRONG = 1, REPLACED = 2 };

struct Trial {
  int caption = 0;    // the sentence on the screen
  // The path may hold no blank, since the plan is read back with >>, and no semicolon, since
  // RunJob joins the paths with it.
  std::string wav;    // what the learner says
  int kind = RIGHT;
  int replaced = -1;  // the replaced word's index
  // Counts the lead-in too: 0.4 s of room and 1.5 s of speech give 1.9.
  double speechEnd = 0;  // seconds from the start of the recording to the end of the first saying
};

struct Job {
  int part = 1;
  int level = 0;
  bool realtime = false;
  std::vector<Trial> trials;
};

struct Outcome {
  // One word without blanks, because the outcome files are split at white space.
  std::string verdict;  // "Good", "?", "Poor", "Failed" or "timeout"
  int raw = 0;
  bool retried = false;
  int words = 0;
  // Both flags stay false when the replaced word has no bar of its own, for example when it lies
  // beyond the last slot.
  bool lowestBar = false;     // the replaced word's bar is not above any other (ties count)
  bool lowestScore = false;   // ... and its score is below every other
  // -1 means not measured: the run was not in real time, or no verdict was painted.
  double endToResult = -1;    // ms, real-time runs
  double endToPaint = -1;
};

// Runs of blanks count as one separator. An empty text gives an empty list, and main divides by
// the size of the list, so each demo sentence must keep at least one word after normalising.
std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Part 1 reads captions01.json. Both the parent and each job call this, and a trial's caption
// index is valid in the job only because both read the same file.
bool LoadDemo(int part, tv::CaptionFileContent* content) {
  QFile f(QString::fromUtf8(TALVENOR_SOURCE_DIR) + QString("/resources/demo/captions0%1.json").arg(part));
  if (!f.open(QIODevice::ReadOnly)) return false;
  std::string error;
  if (!tv::CaptionContentFromJson(nlohmann::json::parse(f.readAll().toStdString()), content, &error)) {
    std::fprintf(stderr, "pron_bench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The learner's recording: a quiet room, the sentence, the room; said twice so that a
// retry hears the same again. Returns where the first saying's speech ends.
double WriteLearner(const std::string& path, const std::string& text, const char* voice, unsigned seed) {
  tv::board::SynthVoice v;
  v.name = voice;
  v.rate = RATE;
  std::vector<int16_t> speech;
  tv::board::Synthesize(text, v, &speech, nullptr);
  // The last sample louder than 200 counts as the end of speech, so quiet samples the synthesiser
  // leaves at the end do not push the time back. Without any such sample the result is just the
  // lead-in.
  size_t last = 0;
  for (size_t i = 0; i < speech.size(); ++i)
    if (std::abs(int(speech[i])) > 200) last = i;
  const size_t lead = size_t(LEAD_IN * tv::board::SAMPLE_RATE), tail = size_t(TAIL * tv::board::SAMPLE_RATE);
  std::vector<int16_t> out;
  for (int k = 0; k < 2; ++k) {
    out.resize(out.size() + lead, 0);
    out.insert(out.end(), speech.begin(), speech.end());
    out.resize(out.size() + tail, 0);
  }
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 30.0);  // a quiet room, not digital silence
  // The sum is clamped before the cast, because converting a double outside the int16_t range is
  // undefined.
  for (auto& s : out) s = int16_t(std::clamp(s + noise(rng), -32768.0, 32767.0));
  tv::board::WriteWavFile(path, out, nullptr);
  return double(lead + last) / tv::board::SAMPLE_RATE;
}

// ---- the plan and results files between the processes

void WritePlan(const std::string& path, const Job& job) {
  std::ofstream out(path);
  out << job.part << ' ' << job.level << ' ' << job.realtime << ' ' << job.trials.size() << '\n';
  for (const Trial& t : job.trials)
    out << t.caption << ' ' << t.kind << ' ' << t.replaced << ' ' << t.speechEnd << ' ' << t.wav << '\n';
}

// The header's count decides how many trials must follow; a missing file or one that ends early
// gives false, and the job then exits with 2.
bool ReadPlan(const std::string& path, Job* job) {
  std::ifstream in(path);
  size_t n = 0;
  if (!(in >> job->part >> job->level >> job->realtime >> n)) return false;
  job->trials.resize(n);
  for (Trial& t : job->trials)
    if (!(in >> t.caption >> t.kind >> t.replaced >> t.speechEnd >> t.wav)) return false;
  return true;
}

// The lines carry no trial number: line i belongs to trial i of the plan, and the parent pairs
// them by position.
void WriteOutcomes(const std::string& path, const std::vector<Outcome>& outcomes) {
  std::ofstream out(path);
  for (const Outcome& o : outcomes)
    out << o.verdict << ' ' << o.raw << ' ' << o.retried << ' ' << o.words << ' ' << o.lowestBar << ' '
        << o.lowestScore << ' ' << o.endToResult << ' ' << o.endToPaint << '\n';
}

// Reading stops at the first record that does not parse, and a missing file gives an empty list.
// Neither is reported here; main notices when it compares the count with the plan.
std::vector<Outcome> ReadOutcomes(const std::string& path) {
  std::vector<Outcome> out;
  std::ifstream in(path);
  Outcome o;
  while (in >> o.verdict >> o.raw >> o.retried >> o.words >> o.lowestBar >> o.lowestScore >> o.endToResult >>
         o.endToPaint)
    out.push_back(o);
  return out;
}

// ---- one process: the screen over its trials

// The engine with the time each listening starts noted.
class CTimedBoard : public tv::CVantrelBoard {
 public:
  explicit CTimedBoard(std::unique_ptr<tv::CVantrelBoard> engine) : m_engine(std::move(engine)) {}
  Clock::time_point m_listening;

  int Initialize(QObject* w, const char* g, const char* a, const char* t) override { return m_engine->Initialize(w, g, a, t); }
  int TtsIsEnable() override { return m_engine->TtsIsEnable(); }
  int TtsPlay(const std::string& text, int flag) override { return m_engine->TtsPlay(text, flag); }
  int TtsUnprepare() override { return m_engine->TtsUnprepare(); }
  int AllStop(short mode) override { return m_engine->AllStop(mode); }
  int CNCStart(int flag) override { return m_engine->CNCStart(flag); }
  int CNCStop() override { return m_engine->CNCStop(); }
  int ActivateStartSentence(unsigned c, unsigned long ms, int flag) override {
    // Taken before the call, so the time the engine needs to start listening is part of the
    // measured delay. A retry listens again and overwrites the time, which is why main leaves
    // retried turns out of the timing.
    m_listening = Clock::now();
    return m_engine->ActivateStartSentence(c, ms, flag);
  }
  unsigned long AsrUpdatePcmFileSize() override { return m_engine->AsrUpdatePcmFileSize(); }
  int GetPronScore(unsigned long raw) override { return m_engine->GetPronScore(raw); }
  int GetWordScoreInfo(tv::WORD_SCORE_INFO* info) override { return m_engine->GetWordScoreInfo(info); }
  int SetAsrMagnitude(tv::PCM_MAG_INFO* info) override { return m_engine->SetAsrMagnitude(info); }
  int SetTtsMagnitude(const std::string& text, tv::PCM_MAG_INFO* info) override {
    return m_engine->SetTtsMagnitude(text, info);
  }
  int AsrResPlay() override { return m_engine->AsrResPlay(); }
  int AsrResPlayStop() override { return m_engine->AsrResPlayStop(); }
  int DeleteAsrLogFile() override { return m_engine->DeleteAsrLogFile(); }
  std::string LastResultText() const override { return m_engine->LastResultText(); }

 private:
  std::unique_ptr<tv::CVantrelBoard> m_engine;
};

// Notes when the engine's result reaches the window and when the verdict is painted.
class CWatch : public QObject {
 public:
  QWidget* m_verdict = nullptr;
  Clock::time_point m_result, m_painted;
  bool m_bResult = false, m_bPainted = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (const tv::CWinMessageEvent* m = tv::AsWinMessage(e)) {
      if (!m_bResult && (m->Message() == tv::WM_SPEECH_RESULT || m->Message() == tv::WM_SPEECH_NOMATCH)) {
        // On a turn with a retry this keeps the time of the first result; later ones are ignored.
        m_result = Clock::now();
        m_bResult = true;
      }
    } else if (o == m_verdict && e->type() == QEvent::Paint && !m_bPainted &&
               !static_cast<tv::CSkinText*>(m_verdict)->GetText().isEmpty()) {
      // The filter runs before the widget handles the event, so this is the moment the paint
      // begins. Paints of an empty text are passed over, as RunJob empties the verdict before each
      // turn.
      m_painted = Clock::now();
      m_bPainted = true;
    }
    // False lets the event go on to its receiver; the watch only looks.
    return false;
  }
};

// The body of a child process. It needs a process of its own because the environment, theAppPaths
// and the QApplication exist once per process. Returns 0 once the outcomes are written and 2 when
// the setup fails; root must be a fresh folder for this job alone.
int RunJob(const std::string& planPath, const std::string& resultPath, const std::string& root) {
  Job job;
  if (!ReadPlan(planPath, &job)) return 2;
  tv::CaptionFileContent demo;
  if (!LoadDemo(job.part, &demo)) return 2;

  // A private registry, installation and disc, as the player finds them.
  const std::string install = root + "/install", disc = root + "/disc";
  fs::create_directories(install + "/user");
  fs::create_directories(install + "/board");
  fs::create_directories(install + "/Sound");
  fs::create_directories(disc + "/Ext");
  fs::create_directories(disc + "/MPEGAV");
  fs::create_directories(root + "/run");
  fs::permissions(root + "/run", fs::perms::owner_all);  // a runtime folder is private
  // Without an overwrite option this copy throws if a skin file is already there, one more reason
  // for the fresh root.
  fs::copy(std::string(TALVENOR_BUILD_DIR) + "/skin", install + "/skin", fs::copy_options::recursive);
  // A stand-alone tone of 0.2 s, with a period of about 31 samples, for the ready sound the screen
  // plays before it listens.
  std::vector<int16_t> ready(size_t(0.2 * tv::board::SAMPLE_RATE));
  for (size_t i = 0; i < ready.size(); ++i) ready[i] = int16_t(3000 * std::sin(double(i) * 0.2));
  tv::board::WriteWavFile(install + "/Sound/ready.wav", ready, nullptr);
  ::setenv("TALVENOR_REGISTRY_DIR", (root + "/registry").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
  ::setenv("TALVENOR_AUDIO_OUTPUT", "null", 1);
  ::setenv("TALVENOR_SPEECH_OUTPUT", "null", 1);
  ::setenv("TALVENOR_SPEECH_REALTIME", job.realtime ? "1" : "0", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string inputs;
  // Trials a.wav and b.wav give "file:a.wav;b.wav". The list names no trials, so the loop below
  // must run them in this same order.
  for (const Trial& t : job.trials) inputs += (inputs.empty() ? "" : ";") + t.wav;
  ::setenv("TALVENOR_SPEECH_INPUT", ("file:" + inputs).c_str(), 1);
  {
    tv::RegKey key;
    // Written after TALVENOR_REGISTRY_DIR is set, so the keys land in the private registry.
    // ReadProgramPath reads the first value back, and the second makes the disc folder drive E.
    key.Create(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY);
    key.SetString("Program Path", install);
    tv::RegKey drives;
    drives.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY);
    drives.SetString("E", disc);
  }
  // FindDisc knows a disc by a file of this name. Whichever part the job tests, its captions,
  // grammar and film are stored under the names of part 1.
  std::ofstream(disc + "/Ext/cap01.grm") << "marker";
  if (!tv::WriteCaptionFile(disc + "/Ext/capt01.c42", demo)) return 2;
  std::vector<std::string> sentences;
  // The parent splits the same normalised text into words, so a trial's replaced index counts in
  // the words of these sentences.
  for (const tv::CaptionUnit& c : demo.Captions) sentences.push_back(tv::board::NormalizeSentence(c.Texts[0]));
  if (!tv::board::SaveGrammarFile(disc + "/Ext/cap01.grm", sentences, nullptr)) return 2;

  // QApplication keeps a reference to argc and uses argv as long as it lives, so both are locals
  // that outlast it. The job's own arguments are not shown to Qt.
  int argc = 1;
  char arg0[] = "pron_bench";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  theAppPaths = CAppPaths();
  if (!theAppPaths.ReadProgramPath() || !theAppPaths.FindDisc()) return 2;
  // Nobody is there to click, so each box is answered at once and its text goes to stderr. A box
  // with OK and Cancel gets Cancel, the others get OK.
  tv::SetMessageBoxHandler([](const tv::MsgBoxRequest& r) {
    std::fprintf(stderr, "pron_bench: message box \"%s\"\n", r.text.toStdString().c_str());
    return r.buttons == tv::MsgButtons::OkCancel ? tv::MsgAnswer::Cancel : tv::MsgAnswer::Ok;
  });

  // The player, mixers and volume are only lent to the window by pointer. They are declared before
  // it, so they are destroyed after it.
  CFakeMediaPlayer player;
  // The film runs 10 s past the last caption, so the last sentence lies well inside it.
  player.AddFilm("E:\\MPEGAV\\MUSIC01.dat", demo.Captions.back().End + 10.0);
  tv::CFakeMixerSystem mixers;
  tv::CMicrophoneMixer mic(mixers);
  tv::CDlLibraryLoader loader;
  tv::COutputVolume volume(tv::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, mixers, loader);
  CTimedBoard* board = nullptr;
  tv::MainDlgServices s;
  s.createBoard = [&board] {
    auto b = std::make_unique<CTimedBoard>(tv::CreateVantrelBoard());
    // The window takes ownership; the raw pointer is kept just to read m_listening and is good
    // only while the window holds the engine.
    board = b.get();
    return b;
  };
  s.createPlayer = [&player](QWidget* parent) { return tv::MainDlgServices::Film{new QWidget(parent), &player}; };
  s.mixer = &mic;
  s.volume = &volume;
  s.changeDisplayMode = false;
  s.watchDevices = false;
  s.showSplash = false;
  tv::CMainDlg dlg(s);
  dlg.SetScreenSize(QSize(1024, 768));
  if (!dlg.OnInitDialog()) return 2;
  tv::CUserList& users = dlg.Users();
  users.AddUser("bench");
  users.SelectUser("bench");
  users.PrepareScores(&dlg.Captions());
  tv::ResetStudyChoices(dlg);
  // Set after the choices are reset, so the reset cannot undo it, and before the screen is opened.
  users.iStudyLevel = job.level;
  if (!dlg.SwitchScreen(tv::SCREEN_PRON)) return 2;
  dlg.show();

  CWatch watch;
  watch.m_verdict = dlg.Text(1044);
  app.installEventFilter(&watch);
  auto* words = dynamic_cast<tv::CWordScoreGraph*>(dlg.Static(1048));
  // The height of slot 0 serves for all the bars when scores are turned into pixels.
  const int barHeight = words->BarArea(0).height();

  std::vector<Outcome> outcomes;
  for (const Trial& t : job.trials) {
    Outcome o;
    // Emptied first, or a late paint of the previous verdict would end this turn at once.
    dlg.Text(1044)->SetText(QString());
    dlg.PronList().SetPosition(t.caption);
    // Cleared just before PLAY, so that whatever the window did while moving to the sentence is
    // forgotten.
    watch.m_bResult = watch.m_bPainted = false;
    dlg.OnCommand(tv::pron_ids::PLAY);
    QElapsedTimer clock;
    clock.start();
    // One turn, retry included, gets 60 s. The short sleep keeps the loop from taking a whole core
    // and adds only about 0.2 ms to the times noted.
    while (!watch.m_bPainted && clock.elapsed() < 60000) {
      QCoreApplication::processEvents();
      QThread::usleep(200);
    }
    o.verdict = watch.m_bPainted ? dlg.Text(1044)->GetText().toStdString() : "timeout";
    o.raw = dlg.PronScreen().LastRawScore();
    // Read off the retry counter: no retry left means the second try was used.
    o.retried = dlg.PronScreen().RetriesLeft() == 0;
    if (job.realtime && watch.m_bPainted) {
      // The recording is taken to start when listening starts. With speech ending at 1.9 s and the
      // verdict painted 2.5 s after that start, endToPaint is 600 ms.
      const Clock::time_point end =
          board->m_listening + std::chrono::microseconds(int64_t(t.speechEnd * 1e6));
      o.endToResult = std::chrono::duration<double, std::milli>(watch.m_result - end).count();
      o.endToPaint = std::chrono::duration<double, std::milli>(watch.m_painted - end).count();
    }
    // The bars the learner sees: at most ten.
    o.words = std::min(words->WordCount(), tv::CWordScoreGraph::SLOTS);
    // A replaced word past the last bar cannot be compared, so its flags keep their false.
    if (t.kind == REPLACED && t.replaced >= 0 && t.replaced < o.words) {
      const int mine = words->Score(t.replaced);
      const int bar = tv::CWordScoreGraph::FilledHeight(mine, barHeight);
      // Assumed true until another word disproves it. With scores 40 for the replaced word and 40
      // and 70 for the others, the bar is lowest, as equal heights are allowed, but the score is
      // not, as a tie spoils it. In a one-word sentence both stay true.
      o.lowestBar = o.lowestScore = true;
      for (int i = 0; i < o.words; ++i) {
        if (i == t.replaced) continue;
        if (tv::CWordScoreGraph::FilledHeight(words->Score(i), barHeight) < bar) o.lowestBar = false;
        if (words->Score(i) <= mine) o.lowestScore = false;
      }
    }
    outcomes.push_back(o);
    // Sent after each turn, a timed-out one too, before the next trial's PLAY.
    dlg.OnCommand(tv::pron_ids::PAUSE);
  }
  app.removeEventFilter(&watch);
  tv::SetMessageBoxHandler(nullptr);
  // Written only after the last trial, so a job that dies on the way leaves no half-filled file.
  WriteOutcomes(resultPath, outcomes);
  return 0;
}

// ---- the parent: plans, processes and the table

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(std::clamp(p * double(v.size() - 1) + 0.5, 0.0, double(v.size() - 1)))];
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int jobsWanted = 0;
  for (int i = 1; i < argc; ++i) {
    // The child's entry: plan file, result file and root folder follow the flag.
    if (!std::strcmp(argv[i], "--job") && i + 3 < argc) return RunJob(argv[i + 1], argv[i + 2], argv[i + 3]);
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) jobsWanted = std::atoi(argv[++i]);
  }
  // The process id keeps runs side by side apart. The folder is removed only at the end of a
  // successful run.
  const std::string dir = "/tmp/pron-bench-" + std::to_string(getpid());
  fs::create_directories(dir);

  const std::vector<int> parts = quick ? std::vector<int>{1} : std::vector<int>{1, 2};
  const size_t voices = quick ? 2 : std::size(VOICES);
  // The trials of each part, the same at every level.
  std::map<int, std::vector<Trial>> trials;
  std::vector<Trial> timed;
  int sentenceCount = 0, file = 0;
  // Goes up with each recording, so no two share their noise, yet each run of the bench makes the
  // same ones.
  unsigned seed = 1;
  for (int part : parts) {
    tv::CaptionFileContent demo;
    if (!LoadDemo(part, &demo)) return 1;
    const int n = int(demo.Captions.size());
    sentenceCount += n;
    for (int i = 0; i < n; ++i) {
      const std::string text = demo.Captions[size_t(i)].Texts[0];
      const std::vector<std::string> words = Words(tv::board::NormalizeSentence(text));
      for (size_t v = 0; v < voices; ++v) {
        Trial right;
        right.caption = i;
        right.wav = dir + "/u" + std::to_string(file++) + ".wav";
        right.speechEnd = WriteLearner(right.wav, text, VOICES[v], seed++);
        trials[part].push_back(right);
        // Only a few right attempts of the first voice are timed, since a real-time turn lasts as
        // long as the speech in it.
        if (part == 1 && v == 0 && timed.size() < (quick ? 6u : 16u)) timed.push_back(right);
        // The same recording for a sentence further on: a wrong sentence.
        Trial wrong = right;
        wrong.kind = WRONG;
        // The offset differs by voice: sentence 15 of 20 with voice 1 goes to (15 + 7 + 5) % 20 =
        // 7. When the offset is a multiple of n the sentence would meet itself, so the next one is
        // taken; that needs a demo of at least two sentences.
        wrong.caption = (i + 7 + int(v) * 5) % n;
        if (wrong.caption == i) wrong.caption = (i + 1) % n;
        trials[part].push_back(wrong);
        // The sentence with one word replaced.
        Trial replaced;
        replaced.kind = REPLACED;
        replaced.caption = i;
        // Moves the replaced place about: sentence 4 with voice 2 and five words gives 14 % 5 = 4,
        // the last word, and the word put there is number 6, "rabbit".
        replaced.replaced = int((size_t(i) * 3 + v) % words.size());
        std::vector<std::string> changed = words;
        changed[size_t(replaced.replaced)] = REPLACEMENTS[(size_t(i) + v) % std::size(REPLACEMENTS)];
        std::string said;
        for (const std::string& w : changed) said += (said.empty() ? "" : " ") + w;
        replaced.wav = dir + "/u" + std::to_string(file++) + ".wav";
        replaced.speechEnd = WriteLearner(replaced.wav, said, VOICES[v], seed++);
        trials[part].push_back(replaced);
      }
    }
  }

  // One job per part and level, split further when more processes are asked for.
  std::vector<Job> jobs;
  // Rounded down to a multiple of the part and level pairs: with two parts, --jobs 14 gives 14 / 6
  // = 2, so 12 jobs and the real-time one. Below 6, or without the option, the split is 1.
  const int split = std::max(1, jobsWanted / int(parts.size() * 3));
  for (int part : parts)
    for (int level = 0; level < 3; ++level)
      for (int k = 0; k < split; ++k) {
        Job job;
        job.part = part;
        job.level = level;
        const std::vector<Trial>& all = trials[part];
        // Takes every split-th trial from k on, so the jobs of one part and level share its trials
        // without overlap and differ in length by one at most.
        for (size_t i = size_t(k); i < all.size(); i += size_t(split)) job.trials.push_back(all[i]);
        jobs.push_back(job);
      }
  Job timing;
  timing.part = 1;
  timing.level = 0;
  timing.realtime = true;
  timing.trials = timed;
  jobs.push_back(timing);

  const auto t0 = Clock::now();
  std::vector<pid_t> pids;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const std::string base = dir + "/job" + std::to_string(j);
    WritePlan(base + ".plan", jobs[j]);
    // The root folder is the plan's name without its ending, so each job has its own registry,
    // installation and disc.
    pids.push_back(Spawn({argv[0], "--job", base + ".plan", base + ".out", base}));
  }
  bool failed = false;
  for (pid_t pid : pids) {
    int status = 0;
    // A pid of -1 must not reach waitpid, where it would mean any child. The loop goes on after a
    // failure so that all the children are waited for.
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (failed) {
    std::fprintf(stderr, "pron_bench: a job failed; its files are in %s\n", dir.c_str());
    return 1;
  }

  // level -> kind -> outcomes
  std::map<int, std::map<int, std::vector<Outcome>>> by;
  std::vector<Outcome> live;
  size_t total = 0;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const std::vector<Outcome> out = ReadOutcomes(dir + "/job" + std::to_string(j) + ".out");
    // The kind of an outcome comes from the trial at the same index, so a short list cannot be
    // used.
    if (out.size() != jobs[j].trials.size()) {
      std::fprintf(stderr, "pron_bench: job %zu gave %zu of %zu outcomes\n", j, out.size(), jobs[j].trials.size());
      return 1;
    }
    total += out.size();
    for (size_t i = 0; i < out.size(); ++i) {
      // The real-time turns stay out of the table by level and kind, though they count in the
      // total.
      if (jobs[j].realtime) live.push_back(out[i]);
      else by[jobs[j].level][jobs[j].trials[i].kind].push_back(out[i]);
    }
  }
  auto share = [](const std::vector<Outcome>& v, auto pred) {
    return v.empty() ? 0.0 : 100.0 * double(std::count_if(v.begin(), v.end(), pred)) / double(v.size());
  };
  // The predicate holds only a view of the braced list, whose array lives until the end of the
  // full expression. It must be built inside the call that uses it; kept in a variable it would
  // dangle.
  auto is = [](std::initializer_list<const char*> names) {
    return [names](const Outcome& o) {
      for (const char* n : names)
        if (o.verdict == n) return true;
      return false;
    };
  };

  std::printf("Pronunciation screen on its own path: %d demo sentences (%zu parts), %zu voices; "
              "right, wrong and one-word-replaced attempts at study levels 0, 1, 2 "
              "(%zu turns, %zu processes, %.0f s)\n\n",
              sentenceCount, parts.size(), voices, total, jobs.size(), wall);
  std::printf("%-52s %9s %9s %9s   %s\n", "figure", "level 0", "level 1", "level 2", "target");
  // Each share is of all outcomes of that kind and level, in the indented rows too: 90 "Good" and
  // 5 "?" of 100 print 95 % and 90 %.
  auto row = [&](const char* name, int kind, auto pred, const char* target) {
    std::printf("%-52s", name);
    for (int level = 0; level < 3; ++level) std::printf(" %7.1f %%", share(by[level][kind], pred));
    std::printf("   %s\n", target);
  };
  row("right attempts judged \"Good\" or \"?\"", RIGHT, is({"Good", "?"}), ">= 95 % at level 1");
  row("  of them \"Good\"", RIGHT, is({"Good"}), "");
  row("  passed only at the retry", RIGHT, [](const Outcome& o) { return o.retried && (o.verdict == "Good" || o.verdict == "?"); }, "");
  row("wrong attempts judged \"Poor\" or \"Failed\"", WRONG, is({"Poor", "Failed"}), ">= 95 %");
  row("replaced-word attempts judged \"Poor\" or \"Failed\"", REPLACED, is({"Poor", "Failed"}), "");
  row("replaced word has the lowest bar (ties count)", REPLACED, [](const Outcome& o) { return o.lowestBar; }, ">= 85 %");
  row("replaced word has the lowest score", REPLACED, [](const Outcome& o) { return o.lowestScore; }, "");
  row("replaced-word attempts with word bars", REPLACED, [](const Outcome& o) { return o.words > 0; }, "");
  int timeouts = 0;
  for (auto& [level, kinds] : by)
    for (auto& [kind, v] : kinds) timeouts += int(std::count_if(v.begin(), v.end(), is({"timeout"})));

  std::vector<double> paint, result;
  // Turns without a verdict carry -1 and drop out. Retried ones drop out because their listening
  // time belongs to the second try.
  for (const Outcome& o : live)
    if (o.endToPaint >= 0 && !o.retried) {
      paint.push_back(o.endToPaint);
      result.push_back(o.endToResult);
    }
  std::printf("\nReal time, level 0, %zu right attempts passed at the first try (of %zu):\n", paint.size(), live.size());
  std::printf("%-52s %9.0f ms   %s\n", "end of speech -> verdict painted, median", Percentile(paint, 0.5), "<= 700 ms");
  std::printf("%-52s %9.0f ms\n", "end of speech -> verdict painted, 95th percentile", Percentile(paint, 0.95));
  std::printf("%-52s %9.0f ms\n", "end of speech -> engine's result at the window, median", Percentile(result, 0.5));
  std::printf("\nThe engine ends an utterance after %d ms of trailing silence (the screen's "
              "ActivateStartSentence); the delays above include that wait.\n", TRAILING_MS);
  if (timeouts) std::printf("%d turns gave no verdict within 60 s.\n", timeouts);
  fs::remove_all(dir);
  return 0;
}
