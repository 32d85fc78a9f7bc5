// The interface records keep the layout the player relies on, and the fake engine that
// screen tests use posts what the real one posts.

#include "speech/fake_vantrel_board.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(SpeechMessages, NumbersAndRecordLayout) {
  EXPECT_EQ(WM_SPEECH_LEVEL, 0x7E9u);
  EXPECT_EQ(WM_SPEECH_RESULT, 0x7EAu);
  EXPECT_EQ(WM_SPEECH_NOMATCH, 0x7EBu);
  EXPECT_EQ(WM_TTS_DONE, 0xBD1u);
  // 32-bit count, 50 words of 512 bytes, 50 signed 32-bit scores.
  EXPECT_EQ(sizeof(WORD_SCORE_INFO), 4u + 50u * 512u + 50u * 4u);
  PCM_MAG_INFO curve;
  curve.pfSample = new float[4];
  curve.nCount = 4;
  FreePcmMagInfo(&curve);
  EXPECT_EQ(curve.nCount, 0u);
  EXPECT_EQ(curve.pfSample, nullptr);
  FreePcmMagInfo(&curve);  // an empty curve is released again safely
}

class CReceiver : public QObject {
 public:
  std::vector<std::pair<unsigned, std::string>> m_got;

 protected:
  void customEvent(QEvent* e) override {
    const CWinMessageEvent* m = AsWinMessage(e);
    if (!m) return;
    std::string text;
    if (m->Message() == WM_SPEECH_RESULT) text = reinterpret_cast<const char*>(m->LParam());
    m_got.push_back({m->Message(), text});
  }
};

TEST(FakeVantrelBoard, RecordsCallsAndPostsMessages) {
  int argc = 1;
  char name[] = "speech_interface_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  CReceiver window;
  CFakeVantrelBoard board;
  ASSERT_EQ(board.Initialize(&window, "cap01.grm", "asr", "tts"), 1);
  board.AllStop(0);
  board.ActivateStartSentence(3, 500, 0);
  board.PostLevel(-7200);
  board.PostResult(4200, "play movie");
  board.PostNoMatch();
  QCoreApplication::processEvents();
  EXPECT_EQ(board.m_calls, (std::vector<std::string>{"Initialize(cap01.grm)", "AllStop(0)",
                                                     "ActivateStartSentence(3,500,0)"}));
  ASSERT_EQ(window.m_got.size(), 3u);
  EXPECT_EQ(window.m_got[1].first, WM_SPEECH_RESULT);
  EXPECT_EQ(window.m_got[1].second, "play movie");
  EXPECT_EQ(window.m_got[2].first, WM_SPEECH_NOMATCH);

  PCM_MAG_INFO curve;
  ASSERT_EQ(board.SetTtsMagnitude("hello", &curve), 1);
  EXPECT_EQ(curve.nCount, 3u);
  FreePcmMagInfo(&curve);
}

}  // namespace
}  // namespace tv
