// The pronunciation screen with the program's speech engine, on the fake film player:
// the demo film's sentences, the learner's voice synthesised and fed through the file
// input. A sentence said right passes ("Good" or "?"), another sentence said in its
// place does not, and the learner's score file holds the score that was recorded.

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "board/audio_device.h"
#include "board/grammar.h"
#include "board/synth.h"
#include "caption_json.h"
#include "learning/pron_screen.h"
#include "learning/study_list.h"
#include "learning/word_score_graph.h"
#include "pron_fixture.h"
#include "qt_wait.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv::test {
namespace {

// A learner: a quiet room, the sentence (said again for the retry when times is 2),
// the room again.
std::vector<int16_t> Learner(const std::string& text, const std::string& voice, int times = 1) {
  board::SynthVoice v;
  v.name = voice;
  std::vector<int16_t> speech;
  EXPECT_TRUE(board::Synthesize(text, v, &speech, nullptr)) << text;
  std::vector<int16_t> out;
  for (int i = 0; i < times; ++i) {
    out.resize(out.size() + size_t(0.4 * board::SAMPLE_RATE), 0);
    out.insert(out.end(), speech.begin(), speech.end());
    out.resize(out.size() + size_t(1.0 * board::SAMPLE_RATE), 0);
  }
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 30.0);
  for (auto& s : out) s = int16_t(std::clamp(s + noise(rng), -32768.0, 32767.0));
  return out;
}

int32_t ReadInt(const std::string& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

class PronEngineTest : public PronDlgFixture {
 protected:
  void SetUp() override {
    PronDlgFixture::SetUp();
    const char* source = std::getenv("TALVENOR_SOURCE_DIR");
    ASSERT_TRUE(source);
    QFile f(QString::fromUtf8(source) + "/resources/demo/captions01.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::string error;
    ASSERT_TRUE(CaptionContentFromJson(nlohmann::json::parse(f.readAll().toStdString()), &m_demo, &error)) << error;
    for (const CaptionUnit& c : m_demo.Captions) m_sentences.push_back(board::NormalizeSentence(c.Texts[0]));
    // The disc carries the demo film's captions and a grammar made from them.
    m_realEngine = true;
    m_editCaptions = [this](int, CaptionFileContent& c) {
      c = m_demo;
      ASSERT_TRUE(board::SaveGrammarFile(m_disc + "/Ext/cap01.grm", m_sentences, nullptr));
    };
  }
  void TearDown() override {
    PronDlgFixture::TearDown();
    ::unsetenv("TALVENOR_SPEECH_INPUT");
  }

  // One turn of the current sentence: the model voice, the ready sound, the learner.
  QString Turn() {
    CSkinText* verdict = m_dlg->Text(pron_ids::VERDICT);
    Press(pron_ids::PLAY);
    EXPECT_TRUE(tv_test::WaitFor([&] { return !verdict->GetText().isEmpty(); }, 60000));
    return verdict->GetText();
  }

  CaptionFileContent m_demo;
  std::vector<std::string> m_sentences;
};

TEST_F(PronEngineTest, RightSentencePassesAndTheScoreIsKept) {
  // The learner says sentence 0 for sentence 0, then sentence 3 (twice: the retry) for
  // sentence 1.
  const std::string right = *m_dir / "right.wav", wrong = *m_dir / "wrong.wav";
  ASSERT_TRUE(board::WriteWavFile(right, Learner(m_demo.Captions[0].Texts[0], "en-us"), nullptr));
  ASSERT_TRUE(board::WriteWavFile(wrong, Learner(m_demo.Captions[3].Texts[0], "en-us", 2), nullptr));
  ::setenv("TALVENOR_SPEECH_INPUT", ("file:" + right + ";" + wrong).c_str(), 1);
  ASSERT_TRUE(Start());
  LogInWithLists();
  m_dlg->Users().iStudyLevel = 1;
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));

  const QString first = Turn();
  EXPECT_TRUE(first == "Good" || first == "?") << first.toStdString() << ", raw " << m_dlg->PronScreen().LastRawScore();
  const ScoreRecord& record = m_dlg->Users().GetScoreRecord();
  ASSERT_EQ(record.PronCount, 1);
  const int recorded = record.PronAverage;
  EXPECT_EQ(first == "Good", recorded >= 45) << recorded;
  // A bar for every word of the sentence.
  auto* words = dynamic_cast<CWordScoreGraph*>(m_dlg->Static(pron_ids::WORD_GRAPH));
  EXPECT_EQ(words->WordCount(), 7);
  EXPECT_EQ(words->Word(0), "good");

  m_dlg->Text(pron_ids::VERDICT)->SetText(QString());
  Press(pron_ids::PAUSE);
  ASSERT_TRUE(m_dlg->PronList().SetPosition(1));
  const QString second = Turn();
  EXPECT_TRUE(second == "Poor" || second == "Failed") << second.toStdString();
  EXPECT_EQ(record.PronCount, 1);

  // The score file: the pronunciation average and count, sentence 0 marked as practised.
  ASSERT_TRUE(m_dlg->Users().SaveScores());
  QFile file(QString::fromStdString(m_dlg->Users().GetScoreFilePath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string bytes = file.readAll().toStdString();
  const size_t n = 25;
  ASSERT_EQ(bytes.size(), 45 + 3 * n);
  EXPECT_EQ(bytes.substr(0, 17), "QV_USER_SCORE_100");
  EXPECT_EQ(bytes[21 + n + 0], 1);
  EXPECT_EQ(bytes[21 + n + 1], 0);
  EXPECT_EQ(ReadInt(bytes, 29 + 3 * n), recorded);
  EXPECT_EQ(ReadInt(bytes, 33 + 3 * n), 1);
}

}  // namespace
}  // namespace tv::test
