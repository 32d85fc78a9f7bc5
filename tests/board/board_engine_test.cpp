// The engine end to end on the file backend: real espeak-ng and PocketSphinx, learners
// synthesised at test time, messages received by a window object.

#include "board/board_engine.h"
#include "board/grammar.h"
#include "platform/winmsg.h"
#include "test_audio.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::board {
namespace {

using test::Spoken;
using test::TempDir;
using test::WriteWav;

struct Message {
  unsigned msg;
  uintptr_t w;
  intptr_t l;
  std::string text;  // WM_SPEECH_RESULT's text, read at delivery
};

// Collects the messages the engine posts. They arrive as Qt events, so m_messages grows only while
// a test runs the event loop, as WaitFor does.
class CWindow : public QObject {
 public:
  std::vector<Message> m_messages;
  int Count(unsigned msg) const {
    int n = 0;
    for (const auto& m : m_messages) n += m.msg == msg;
    return n;
  }
  // The pointer leads into m_messages, so it is no longer valid after the list is cleared or
  // another message is delivered.
  const Message* Last(unsigned msg) const {
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it)
      if (it->msg == msg) return &*it;
    return nullptr;
  }

 protected:
  void customEvent(QEvent* e) override {
    if (const auto* m = tv::AsWinMessage(e)) {
      Message r{m->Message(), m->WParam(), m->LParam(), {}};
      // Only for this message is LParam treated as a pointer to text. The copy lets tests read the
      // text after the event is gone.
      if (r.msg == WM_SPEECH_RESULT) r.text = reinterpret_cast<const char*>(r.l);
      m_messages.push_back(r);
    }
  }
};

// The position in this list is the caption index passed to ActivateStartSentence, so index 1 is
// the dragon sentence.
const std::vector<std::string> SENTENCES = {
    "where are you going tonight", "the dragon is sleeping in the cave",
    "do you want to play with me", "my father told me a story"};

// Shares one grammar file between the tests, while each test has its own window and builds its own
// engine. The engine posts to m_window, so an engine made by Engine() is a local of the test and
// is destroyed before the window.
class BoardEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does,
    // hence the statics.
    static int argc = 1;
    static char name[] = "board_engine_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    s_grammar = TempDir() + "/cap01.grm";
    ASSERT_TRUE(SaveGrammarFile(s_grammar, SENTENCES, nullptr));
  }

  // An engine whose learner is the given WAV files, one per listening.
  std::unique_ptr<CBoardEngine> Engine(const std::string& inputs, bool realtime = false,
                                       const std::string& output = "null") {
    // Several inputs are joined with ";" and used up in order, one file per listening, so a test
    // must list as many files as it listens.
    SpeechSettings s;
    s.audio.input = "file:" + inputs;
    s.audio.output = output;
    s.audio.realtime = realtime;
    auto engine = std::make_unique<CBoardEngine>(s);
    m_asr = TempDir() + "/asr.pcm";
    m_tts = TempDir() + "/tts.pcm";
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(engine->Initialize(&m_window, s_grammar.c_str(), m_asr.c_str(), m_tts.c_str()), 1);
    return engine;
  }

  // Runs the event loop until done() holds or the time is up, and returns false in the latter
  // case. Messages are delivered only from here, so waiting with a done() that is never true is
  // the way to collect late messages for a fixed time.
  bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool WaitForResult() {
    // Counts over the whole list, so a result from an earlier listening would end the wait at
    // once. Tests clear m_messages before they listen again.
    return WaitFor([&] {
      return m_window.Count(WM_SPEECH_RESULT) + m_window.Count(WM_SPEECH_NOMATCH) > 0;
    });
  }
  // The raw score of the one result (0 for a no-match).
  unsigned long ResultRaw() {
    const Message* r = m_window.Last(WM_SPEECH_RESULT);
    return r ? (unsigned long)r->w : 0;
  }

  static std::string s_grammar;
  CWindow m_window;
  std::string m_asr, m_tts;
};
std::string BoardEngineTest::s_grammar;

TEST_F(BoardEngineTest, TtsPlayPostsDoneOnceAndKeepsThePcm) {
  // Nothing is listened to here, but the file input still needs a recording: with an empty list
  // Initialize fails.
  auto engine = Engine(WriteWav("unused.wav", Spoken("hello")));
  EXPECT_EQ(engine->TtsIsEnable(), 1);
  ASSERT_EQ(engine->TtsPlay("Hello there, how are you?", 1), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_TTS_DONE) > 0; }));
  WaitFor([] { return false; }, 0.3);  // a second one would arrive by now
  EXPECT_EQ(m_window.Count(WM_TTS_DONE), 1);
  EXPECT_EQ(m_window.Last(WM_TTS_DONE)->l, -1);
  // Opened at the end, so that tellg gives the file size.
  std::ifstream pcm(m_tts, std::ios::binary | std::ios::ate);
  EXPECT_GT(long(pcm.tellg()), 16000);  // more than half a second of speech

  // Text espeak-ng has nothing to say for still ends with its message.
  m_window.m_messages.clear();
  ASSERT_EQ(engine->TtsPlay("\x01\x02", 1), 1);
  EXPECT_TRUE(WaitFor([&] { return m_window.Count(WM_TTS_DONE) == 1; }));
}

TEST_F(BoardEngineTest, RightSentenceScoresAboveWrongOne) {
  std::string right = WriteWav("right.wav", Spoken(SENTENCES[1]));
  std::string wrong = WriteWav("wrong.wav", Spoken(SENTENCES[2]));
  // The first listening takes the right sentence, the second the wrong one; both are judged
  // against caption 1.
  auto engine = Engine(right + ";" + wrong);
  ASSERT_EQ(engine->ActivateStartSentence(1, 500, 0), 1);
  ASSERT_TRUE(WaitForResult());
  ASSERT_EQ(m_window.Count(WM_SPEECH_RESULT), 1);
  unsigned long rightRaw = ResultRaw();
  EXPECT_GE(rightRaw, 4000u);
  EXPECT_EQ(m_window.Last(WM_SPEECH_RESULT)->text, SENTENCES[1]);
  EXPECT_EQ(engine->LastResultText(), SENTENCES[1]);
  // The first message tells that listening began.
  EXPECT_EQ(m_window.m_messages.front().msg, WM_SPEECH_LEVEL);
  // A raw score of 4000, the least accepted above, may give 45 to 57 here, as 4000 / 70 is 57.
  EXPECT_GE(engine->GetPronScore(rightRaw), 45);
  EXPECT_LE(engine->GetPronScore(rightRaw), int(rightRaw / 70));  // stricter than the match
  EXPECT_EQ(engine->GetPronScore(0), 0);

  // Listening is stopped before the list is cleared, so that no message of the first round lands
  // in the second.
  engine->AllStop(0);
  m_window.m_messages.clear();
  ASSERT_EQ(engine->ActivateStartSentence(1, 500, 0), 1);
  ASSERT_TRUE(WaitForResult());
  unsigned long wrongRaw = ResultRaw();
  EXPECT_LT(wrongRaw, 3000u);
  EXPECT_GT(rightRaw, wrongRaw);
}

TEST_F(BoardEngineTest, BadRecordingsGiveNoMatchOrALowScore) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
  } cases[] = {
      {"silence", std::vector<int16_t>(3 * SAMPLE_RATE, 0)},
      {"quiet noise", test::Noise(3.0, 40.0)},
      {"loud noise", test::Noise(3.0, 8000.0)},
      {"clipping", test::Clipped(2.0)},
      {"16 s of talk", [] {
         std::vector<int16_t> talk;
         // 16.5 s are 264000 samples. Each part loses the 0.4 s of silence before it and 0.75 s of
         // the 0.9 s after it, so pauses of only 0.15 s remain, too short to end the utterance.
         while (talk.size() < size_t(16.5 * SAMPLE_RATE)) {
           auto part = Spoken("and then we walked along the river for a very long time");
           talk.insert(talk.end(), part.begin() + 6400, part.end() - 12000);
         }
         return talk;
       }()},
  };
  std::string list;
  // The files are listed in the order of the cases, since the loop below takes one per listening.
  for (const auto& c : cases) list += (list.empty() ? "" : ";") + WriteWav(std::string(c.name) + ".wav", c.samples);
  auto engine = Engine(list);
  for (const auto& c : cases) {
    m_window.m_messages.clear();
    ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1) << c.name;
    ASSERT_TRUE(WaitForResult()) << c.name;
    // A no-match counts as 0, so either outcome named in the test passes.
    EXPECT_LT(ResultRaw(), 3000u) << c.name;
    engine->AllStop(0);
  }
  // A caption index beyond the grammar is refused, so the caller sees the failure.
  EXPECT_EQ(engine->ActivateStartSentence(99, 500, 0), 0);
}

TEST_F(BoardEngineTest, SilenceGivesNoMatch) {
  auto engine = Engine(WriteWav("silence.wav", std::vector<int16_t>(2 * SAMPLE_RATE, 0)));
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(m_window.Count(WM_SPEECH_NOMATCH), 1);
  EXPECT_EQ(m_window.Count(WM_SPEECH_RESULT), 0);
}

TEST_F(BoardEngineTest, WordScoresSingleOutAReplacedWord) {
  struct Case {
    unsigned caption;
    std::string spoken;
    // Zero-based position in the caption: "cave", the seventh word of caption 1, is 6.
    size_t replaced;
  } cases[] = {
      {1, "the dragon is sleeping in the house", 6},
      {3, "my father told me a lie", 5},
  };
  std::string list;
  for (size_t i = 0; i < std::size(cases); ++i)
    list += (i ? ";" : "") + WriteWav("replaced" + std::to_string(i) + ".wav", Spoken(cases[i].spoken));
  auto engine = Engine(list);
  for (const auto& c : cases) {
    m_window.m_messages.clear();
    ASSERT_EQ(engine->ActivateStartSentence(c.caption, 500, 0), 1);
    ASSERT_TRUE(WaitForResult());
    WORD_SCORE_INFO info;
    ASSERT_EQ(engine->GetWordScoreInfo(&info), 1) << c.spoken;
    // Keeps the later indexing in range and makes sure the replaced word was scored at all.
    ASSERT_GT(info.nCount, c.replaced);
    size_t lowest = 0;
    // On equal scores the earlier word stays the lowest, so the replaced word must score strictly
    // below all words before it.
    for (size_t i = 1; i < info.nCount; ++i)
      if (info.nScore[i] < info.nScore[lowest]) lowest = i;
    EXPECT_EQ(lowest, c.replaced) << c.spoken << ": lowest is " << info.szWord[lowest];
    engine->AllStop(0);
  }
}

TEST_F(BoardEngineTest, CommandPhraseIsFound) {
  // "next scene" is not among SENTENCES, so the command phrases do not come from the grammar file.
  auto engine = Engine(WriteWav("command.wav", Spoken("next scene")));
  ASSERT_EQ(engine->CNCStart(1), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_RESULT) > 0; }));
  EXPECT_EQ(m_window.Last(WM_SPEECH_RESULT)->text, "next scene");
  EXPECT_GE(m_window.Last(WM_SPEECH_RESULT)->w, 4000u);  // the default iCncConf
  // AllStop(2) of the film screens leaves commands listening; CNCStop ends them.
  EXPECT_EQ(engine->AllStop(2), 1);
  EXPECT_EQ(engine->CNCStop(), 1);
}

TEST_F(BoardEngineTest, AllStopWhileListeningPostsNothingAfterwards) {
  // A real-time learner who talks for long, so that listening is surely in progress.
  std::vector<int16_t> talk = Spoken("where are you going tonight my friend, tell me where");
  auto engine = Engine(WriteWav("long.wav", talk), /*realtime=*/true);
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  // Forty level messages show that listening is well under way. Without the real-time setting the
  // file would be read at once, and the utterance could be over before the stop.
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_LEVEL) >= 40; }, 10));
  engine->AllStop(0);
  QCoreApplication::processEvents();  // what was queued before the stop
  // Taken after the queue was emptied, so anything beyond this count was posted after AllStop
  // returned.
  size_t seen = m_window.m_messages.size();
  WaitFor([] { return false; }, 1.5);
  EXPECT_EQ(m_window.m_messages.size(), seen);
  EXPECT_EQ(m_window.Count(WM_SPEECH_RESULT) + m_window.Count(WM_SPEECH_NOMATCH), 0);
}

TEST_F(BoardEngineTest, ReplayPostsWomDoneAndCurvesFollowTheRecording) {
  auto engine = Engine(WriteWav("replay.wav", Spoken(SENTENCES[0])));
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  ASSERT_TRUE(WaitForResult());
  unsigned long bytes = engine->AsrUpdatePcmFileSize();
  EXPECT_GT(bytes, 16000u);
  std::ifstream asr(m_asr, std::ios::binary | std::ios::ate);
  // The size the engine reports must be that of the finished file, to the byte.
  EXPECT_EQ((unsigned long)asr.tellg(), bytes);

  PCM_MAG_INFO learner;
  ASSERT_EQ(engine->SetAsrMagnitude(&learner), 1);
  // Two bytes make a sample and 160 samples, 10 ms, make a point of the curve: 64000 bytes are
  // 32000 samples and give 200 points.
  EXPECT_EQ(learner.nCount, bytes / 2 / 160);
  EXPECT_GT(learner.fMax, 100.0f);
  // The caller owns the curve that SetAsrMagnitude or SetTtsMagnitude fills in, and has to release
  // it.
  FreePcmMagInfo(&learner);
  PCM_MAG_INFO model;
  ASSERT_EQ(engine->SetTtsMagnitude(SENTENCES[0], &model), 1);
  EXPECT_GT(model.nCount, 50u);
  FreePcmMagInfo(&model);

  // Ends the listening first, so that the list cleared next receives only messages of the replay.
  engine->AllStop(0);
  m_window.m_messages.clear();
  ASSERT_EQ(engine->AsrResPlay(), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(tv::MM_WOM_DONE) > 0; }));
  EXPECT_EQ(m_window.Count(tv::MM_WOM_DONE), 1);

  // After the recording is deleted there is nothing to replay.
  engine->DeleteAsrLogFile();
  EXPECT_FALSE(std::ifstream(m_asr).good());
  EXPECT_EQ(engine->AsrResPlay(), 0);
}

// The learners of the room tests: espeak-ng speech mixed with sox noise.
class RoomTest : public BoardEngineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(test::Sox("--version >/dev/null")) << "sox is needed (scripts/deps/speech-bench.txt)"; }

  // Speech of a sentence with `lead` and `tail` seconds of room around it; *speechEnd is
  // the sample where the last word ends.
  static std::vector<int16_t> Padded(const std::string& text, double lead, double tail,
                                     size_t* speechEnd) {
    std::vector<int16_t> speech = Spoken(text);  // with 0.4 s before and 0.9 s after
    // Walks back over the quiet tail to the last sample of at least 200, which counts as the end
    // of the last word.
    size_t last = speech.size();
    while (last > 0 && std::abs(speech[last - 1]) < 200) --last;
    std::vector<int16_t> out(size_t(lead * SAMPLE_RATE), 0);
    size_t first = size_t(0.4 * SAMPLE_RATE);
    // The 0.4 s Spoken puts in front are cut off as well, so that the silence around the words is
    // set by lead and tail. With a lead of 0.5 s the speech starts at sample 8000.
    out.insert(out.end(), speech.begin() + long(first), speech.begin() + long(last));
    *speechEnd = out.size();
    out.resize(out.size() + size_t(tail * SAMPLE_RATE), 0);
    return out;
  }

  // Listens once for caption; returns the raw score (0 for a no-match).
  unsigned long Listen(CBoardEngine& engine, unsigned caption) {
    // Clearing first ties the wait and the score to this listening; a test that needs the messages
    // afterwards can still read them until the next call.
    m_window.m_messages.clear();
    EXPECT_EQ(engine.ActivateStartSentence(caption, 500, 0), 1);
    EXPECT_TRUE(WaitForResult());
    unsigned long raw = ResultRaw();
    engine.AllStop(0);
    return raw;
  }

  // Reads the last utterance back from the engine's file. The next listening writes to the same
  // path, so a test that compares two recordings has to fetch the first one in between.
  std::vector<int16_t> Recording(CBoardEngine& engine) {
    unsigned long bytes = engine.AsrUpdatePcmFileSize();
    std::vector<int16_t> samples(bytes / 2);
    std::ifstream(m_asr, std::ios::binary).read(reinterpret_cast<char*>(samples.data()), long(bytes));
    return samples;
  }
};

TEST_F(RoomTest, RightSentenceAt20DbSnrPassesAndTheInputIsJudged) {
  size_t end = 0;
  std::vector<int16_t> speech = Padded(SENTENCES[1], 0.6, 1.5, &end);
  // The noise is set relative to the measured level of the speech, not to full scale, so that the
  // ratio is 20 dB however loud the synthesiser speaks.
  double speechDb = test::ActiveLevelDb(speech);
  std::vector<int16_t> noisy =
      test::MixAtLevel(speech, test::SoxNoise(double(speech.size()) / SAMPLE_RATE, "whitenoise"),
                       speechDb - 20.0);
  std::vector<int16_t> clipped = speech;
  for (auto& s : clipped) s = int16_t(std::clamp(int(s) * 6, -32768, 32767));  // +15.6 dB
  std::string a = WriteWav("snr20.wav", noisy), b = WriteWav("clipped.wav", clipped);
  // The noisy file is listed twice: the right and the wrong caption are then judged on the same
  // sound, and only the caption can explain the different scores.
  auto engine = Engine(a + ";" + a + ";" + b);
  EXPECT_EQ(engine->GetInputQuality(), INPUT_QUALITY_UNKNOWN);  // nothing heard yet
  unsigned long right = Listen(*engine, 1);
  EXPECT_GE(right, 3000u) << "a right sentence at 20 dB SNR";
  EXPECT_EQ(engine->GetInputQuality(), INPUT_QUALITY_GOOD);
  EXPECT_LT(Listen(*engine, 2), 3000u) << "a wrong sentence at 20 dB SNR";
  Listen(*engine, 1);
  EXPECT_EQ(engine->GetInputQuality(), INPUT_QUALITY_CLIPPED);
  // The quality belongs to the recording, so it is unknown again once that is deleted.
  engine->DeleteAsrLogFile();
  EXPECT_EQ(engine->GetInputQuality(), INPUT_QUALITY_UNKNOWN);
}

TEST_F(RoomTest, SteadyFloorEndsTheUtteranceWithinASecond) {
  // The floor is there from the first frame, as a fan would be, and goes on for 3 s after
  // the last word: the detector, not the end of the file, must end the utterance.
  size_t end = 0;
  std::vector<int16_t> speech = Padded(SENTENCES[0], 0.6, 3.0, &end);
  std::vector<int16_t> room = test::MixAtLevel(
      speech, test::SoxNoise(double(speech.size()) / SAMPLE_RATE, "pinknoise"), -28.0);
  auto engine = Engine(WriteWav("floor28.wav", room));
  EXPECT_GE(Listen(*engine, 0), 3000u);
  EXPECT_EQ(m_window.Count(WM_SPEECH_NOMATCH), 0);
  // Where the recording ends in the file: find its first samples there.
  std::vector<int16_t> rec = Recording(*engine);
  ASSERT_GT(rec.size(), 320u);
  // The first 320 samples, 20 ms, locate the recording in the input. This works because the file
  // backend hands the samples on unchanged and the noise makes such a stretch practically unique.
  auto at = std::search(room.begin(), room.end(), rec.begin(), rec.begin() + 320);
  ASSERT_NE(at, room.end());
  // A recording found at sample 3200 with 40000 samples ends at 43200; with the last word ending
  // at 41600 that is 1600 samples, or 100 ms, after it.
  double endMs = (double(at - room.begin()) + double(rec.size()) - double(end)) * 1000.0 / SAMPLE_RATE;
  EXPECT_GE(endMs, 0.0);     // the whole last word is in the recording...
  EXPECT_LE(endMs, 1000.0);  // ...and the floor is not taken for more speech
}

TEST_F(RoomTest, FloatWavScoresLikeItsIntegerCopy) {
  size_t end = 0;
  std::vector<int16_t> speech = Padded(SENTENCES[3], 0.5, 1.0, &end);
  std::string pcm = WriteWav("int16.wav", speech);
  std::string flt = TempDir() + "/float32.wav";
  ASSERT_TRUE(test::Sox(pcm + " -e floating-point -b 32 " + flt));
  auto engine = Engine(pcm + ";" + flt);
  unsigned long fromInt = Listen(*engine, 3);
  // Fetched before the second listening replaces it.
  std::vector<int16_t> intRec = Recording(*engine);
  unsigned long fromFloat = Listen(*engine, 3);
  EXPECT_GE(fromInt, 3000u);
  // The float copy holds the same sample values, so scores and recordings must be equal, not just
  // close.
  EXPECT_EQ(fromFloat, fromInt);
  EXPECT_EQ(Recording(*engine), intRec);
}

// Where in `input` the last recording ends, after `speechEnd` (ms; very negative when
// the recording is not found in it).
double RecordingEndAfterMs(const std::vector<int16_t>& input, const std::vector<int16_t>& rec,
                           size_t speechEnd) {
  // The search below needs 320 samples. The very negative result falls under every minimum a
  // caller expects, so a missing recording fails the test.
  if (rec.size() < 320) return -1e9;
  auto at = std::search(input.begin(), input.end(), rec.begin(), rec.begin() + 320);
  if (at == input.end()) return -1e9;
  return (double(at - input.begin()) + double(rec.size()) - double(speechEnd)) * 1000.0 / SAMPLE_RATE;
}

TEST_F(RoomTest, UtteranceEndsEarlyOnlyOnceTheSentenceIsComplete) {
  // Quiet room noise around every recording; the sentence or phrase ends at speechEnd.
  auto inRoom = [](std::vector<int16_t> samples) {
    // The noise also keeps the search in RecordingEndAfterMs honest: a recording that began with
    // plain zeros would match at the first zeros of the input.
    std::vector<int16_t> room = test::Noise(double(samples.size()) / SAMPLE_RATE, 30.0, 11);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = int16_t(std::clamp(int(samples[i]) + int(room[i]), -32768, 32767));
    return samples;
  };
  size_t end = 0;
  std::vector<int16_t> complete = inRoom(Padded(SENTENCES[1], 0.5, 1.5, &end));
  // `end` is overwritten by each further call of Padded, so it is saved here.
  size_t completeEnd = end;
  // "the dragon is sleeping", 400 ms of room, "in the cave".
  std::vector<int16_t> first = Padded("the dragon is sleeping", 0.5, 0.4, &end);
  std::vector<int16_t> second = Padded("in the cave", 0.0, 1.5, &end);
  // Has to be worked out before the second half is appended, while first.size() is still the place
  // where that half begins.
  size_t pausedEnd = first.size() + end;
  first.insert(first.end(), second.begin(), second.end());
  std::vector<int16_t> paused = inRoom(first);
  std::vector<int16_t> command = inRoom(Padded("next scene", 0.5, 1.5, &end));
  size_t commandEnd = end;

  struct Case {
    const char* what;
    const std::vector<int16_t>* input;
    size_t speechEnd;
    int caption;  // -1: voice commands
    bool matched;
    // A matched sentence must end within 300 ms of its last word. The wrong one is expected at 450
    // to 700 ms, a range around the 500 passed to ActivateStartSentence.
    double minEndMs, maxEndMs;  // where the recording ends after the last word
  } cases[] = {
      {"a complete sentence ends early", &complete, completeEnd, 1, true, 0, 300},
      {"a pause inside the sentence is not an end", &paused, pausedEnd, 1, true, 0, 300},
      {"a wrong sentence waits the whole trailing silence", &complete, completeEnd, 2, false, 450, 700},
      {"a command phrase ends early", &command, commandEnd, -1, true, 0, 300},
  };
  std::string list;
  // The complete sentence is written twice, because two cases listen to it and each listening uses
  // up one file.
  for (size_t i = 0; i < std::size(cases); ++i)
    list += (i ? ";" : "") + WriteWav("early" + std::to_string(i) + ".wav", *cases[i].input);
  auto engine = Engine(list);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_window.m_messages.clear();
    if (c.caption >= 0) ASSERT_EQ(engine->ActivateStartSentence(unsigned(c.caption), 500, 0), 1);
    else ASSERT_EQ(engine->CNCStart(1), 1);
    ASSERT_TRUE(WaitForResult());
    WaitFor([] { return false; }, 0.2);  // a second message would be here by now
    // One utterance, not two halves.
    EXPECT_EQ(m_window.Count(WM_SPEECH_RESULT) + m_window.Count(WM_SPEECH_NOMATCH), 1);
    const Message* r = m_window.Last(WM_SPEECH_RESULT);
    // A wrong sentence may end as a no-match or as a result with a low score; r is null in the
    // first case, so it is looked at only for matches.
    if (c.matched) {
      ASSERT_NE(r, nullptr);
      if (c.caption >= 0) EXPECT_EQ(r->text, SENTENCES[size_t(c.caption)]);
      else EXPECT_EQ(r->text, "next scene");
      EXPECT_GE(r->w, 3000u);
    } else {
      EXPECT_LT(ResultRaw(), 3000u);
    }
    double endMs = RecordingEndAfterMs(*c.input, Recording(*engine), c.speechEnd);
    EXPECT_GE(endMs, c.minEndMs);
    EXPECT_LE(endMs, c.maxEndMs);
    engine->AllStop(0);
  }
}

TEST_F(BoardEngineTest, StoppedListeningLeavesNoRecordingBehind) {
  // The input is read at once and recognised by the worker afterwards: stopping and
  // deleting the recording meanwhile must win over the worker's late result.
  auto engine = Engine(WriteWav("stopped.wav", Spoken(SENTENCES[3])));
  ASSERT_EQ(engine->ActivateStartSentence(3, 500, 0), 1);
  // Time enough for the input to be read, but meant to be too short for the recognition to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  engine->AllStop(0);
  engine->DeleteAsrLogFile();
  WaitFor([] { return false; }, 1.5);
  EXPECT_EQ(m_window.Count(WM_SPEECH_RESULT) + m_window.Count(WM_SPEECH_NOMATCH), 0);
  EXPECT_FALSE(std::ifstream(m_asr).good()) << "the deleted recording came back";
  EXPECT_EQ(engine->AsrResPlay(), 0);
  WORD_SCORE_INFO info;
  // The word scores must be gone too, not only the messages and the file.
  EXPECT_EQ(engine->GetWordScoreInfo(&info), 0);
}

TEST_F(BoardEngineTest, PlantedLinksAreReplacedNotFollowed) {
  // In a shared installation another learner can put links where the engine writes.
  std::string victim = TempDir() + "/victim";
  std::string wavOut = TempDir() + "/heard.wav";
  struct Case {
    const char* what;
    std::string link;  // empty: the tts file; "asr": the asr file
  } cases[] = {{"tts file", ""}, {"asr file", "asr"}, {"file output", wavOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_window.m_messages.clear();
    std::ofstream(victim, std::ios::trunc) << "mine";
    bool wav = c.link == wavOut;
    // The engine is created before the link is planted, so the link is met when the engine writes
    // and not when it is set up.
    auto engine = Engine(WriteWav("linked.wav", Spoken(SENTENCES[0])), false, wav ? "file:" + wavOut : "null");
    std::string link = c.link.empty() ? m_tts : c.link == "asr" ? m_asr : c.link;
    // symlink fails if the name exists, so a file the engine or an earlier test left there is
    // removed first.
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    if (c.link == "asr") {
      ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
      ASSERT_TRUE(WaitForResult());
      EXPECT_GT(engine->AsrUpdatePcmFileSize(), 16000u);
    } else {
      ASSERT_EQ(engine->TtsPlay("Hello there", 1), 1);
      ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_TTS_DONE) > 0; }));
    }
    // Destroying the engine finishes its files, so their final state is what gets examined.
    engine.reset();
    std::string got;
    std::getline(std::ifstream(victim), got);
    EXPECT_TRUE(got == "mine") << "the link's target was written";
    struct stat st{};
    // lstat looks at the name itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the engine's file";
    // More than 1000 bytes show that the sound really went into the new file.
    EXPECT_GT(st.st_size, 1000);
    std::remove(link.c_str());
  }
}

TEST_F(BoardEngineTest, InitializeAgainTakesTheNewGrammar) {
  auto engine = Engine(WriteWav("again.wav", Spoken("next scene")));
  EXPECT_EQ(engine->SentenceCount(), SENTENCES.size());
  std::string part2 = TempDir() + "/cap02.grm";
  ASSERT_TRUE(SaveGrammarFile(part2, {"one sentence only"}, nullptr));
  // The same engine is initialized a second time, without being stopped or rebuilt.
  ASSERT_EQ(engine->Initialize(&m_window, part2.c_str(), m_asr.c_str(), m_tts.c_str()), 1);
  EXPECT_EQ(engine->SentenceCount(), 1u);
  // Caption 1 was valid in the first grammar and is beyond the end of the new one, which has index
  // 0 alone.
  EXPECT_EQ(engine->ActivateStartSentence(1, 500, 0), 0);
  EXPECT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  engine->AllStop(0);
}

TEST_F(BoardEngineTest, InitializeFailsWithoutGrammarOrDevices) {
  std::string damaged = TempDir() + "/damaged.grm";
  std::ofstream(damaged) << "TALVENOR-GRAMMAR 1\ncount 1\n0\thello\nchecksum 00000000\n";
  SpeechSettings s;
  s.audio.input = "null";
  s.audio.output = "null";
  CBoardEngine engine(s);
  EXPECT_EQ(engine.Initialize(&m_window, damaged.c_str(), "/tmp/a.pcm", "/tmp/t.pcm"), 0);
  EXPECT_EQ(engine.Initialize(&m_window, "/nonexistent.grm", "/tmp/a.pcm", "/tmp/t.pcm"), 0);

  struct Case {
    const char* input;
    const char* output;
  } cases[] = {{"file:", "null"}, {"null", "nosuchbackend"}, {"nosuchbackend", "null"}};
  // Each case has the valid grammar and one unusable side: a file input without a file, an unknown
  // output backend, or an unknown input backend. The failure must therefore come from the device.
  for (const auto& c : cases) {
    SpeechSettings bad;
    bad.audio.input = c.input;
    bad.audio.output = c.output;
    CBoardEngine e(bad);
    EXPECT_EQ(e.Initialize(&m_window, s_grammar.c_str(), "/tmp/a.pcm", "/tmp/t.pcm"), 0)
        << c.input << " " << c.output;
  }
}

}  // namespace
}  // namespace tv::board
