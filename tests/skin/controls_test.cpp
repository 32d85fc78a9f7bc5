#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <memory>

#include "skin/level_meter.h"
#include "skin/skin_controls.h"
#include "skin_test_util.h"

namespace {

using skintest::Deliver;
using skintest::Rgb;

// What a point of a control shows: one of the screen's pictures at that very point of
// the dialog, the window behind, or (MIXED) anything else.
constexpr uint32_t MAIN = 1, OVER = 2, DOWN = 3, WINDOW = 0x777777, MIXED = 0xFFFFFFFF;
using skintest::Coded;

// A window with the three pictures of a screen, every pixel coded with its picture and
// place, and one control on it.
class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    skintest::App();
    ASSERT_TRUE(skintest::LoadCoded(m_main, 320, 200, MAIN));
    ASSERT_TRUE(skintest::LoadCoded(m_over, 320, 200, OVER));
    ASSERT_TRUE(skintest::LoadCoded(m_down, 320, 200, DOWN));
    m_window = std::make_unique<skintest::RecordingWindow>();
    m_window->setGeometry(0, 0, 320, 200);
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(0x77, 0x77, 0x77));
    m_window->setPalette(pal);
    m_window->setAutoFillBackground(true);
    m_window->show();
  }

  template <class T>
  T* Add(const tv::SkinRect& r, int id, bool withOver = true) {
    T* c = new T(m_window.get());
    c->SetSkin(m_window.get(), id, &m_main, withOver ? &m_over : nullptr, &m_down, r);
    c->ApplyRect();
    return c;
  }

  // What the control shows at one of its own points, as the window paints it: MAIN,
  // OVER or DOWN only when it is that picture's pixel at the same point of the dialog.
  static uint32_t FaceAt(const QImage& img, QWidget* c, QPoint at) {
    const uint32_t px = Rgb(img, at.x(), at.y());
    const QPoint dialog = c->geometry().topLeft() + at;
    for (uint32_t picture : {MAIN, OVER, DOWN})
      if (px == Coded(int(picture), dialog.x(), dialog.y())) return picture;
    return px == WINDOW ? WINDOW : MIXED;
  }
  uint32_t Face(QWidget* c, QPoint at) {
    Deliver();
    return FaceAt(m_window->grab(c->geometry()).toImage(), c, at);
  }
  // What the whole control shows; MIXED unless every pixel shows the same.
  uint32_t Face(QWidget* c) {
    Deliver();
    const QImage img = m_window->grab(c->geometry()).toImage();
    const uint32_t first = FaceAt(img, c, QPoint(0, 0));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (FaceAt(img, c, QPoint(x, y)) != first) return MIXED;
    return first;
  }

  static void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
  }

  // A plain move without buttons (QTest's moves are dropped when the pointer already
  // stands at that screen position).
  static void Move(QWidget* w, QPoint pos) { Send(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

  tv::CDib m_main, m_over, m_down;
  std::unique_ptr<skintest::RecordingWindow> m_window;
};

TEST_F(ControlFixture, PushButtonClick) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1005);
  EXPECT_EQ(b->geometry(), QRect(20, 20, 80, 40));
  EXPECT_EQ(Face(b), MAIN);
  Move(b, QPoint(10, 10));
  EXPECT_EQ(b->GetMouseState(), 1);
  EXPECT_EQ(Face(b), OVER);
  QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(Face(b), DOWN);
  EXPECT_TRUE(m_window->Of(tv::WM_COMMAND).empty());
  QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(Face(b), OVER);
  const auto commands = m_window->Of(tv::WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 1005u);
  EXPECT_EQ(commands[0].lParam, 0);
  const auto hovers = m_window->Of(tv::WM_SKIN_HOVER);
  ASSERT_GE(hovers.size(), 3u);  // move, press, release
  for (const auto& h : hovers) {
    EXPECT_EQ(h.wParam, 1u);
    EXPECT_EQ(tv::CSkinStatic::FromLParam(h.lParam), b);
  }
  // The pointer moves to the window background: the skin tells the button.
  tv::PostWinMessage(b, tv::WM_SKIN_HOVER, 3, 0);
  EXPECT_EQ(Face(b), MAIN);
  EXPECT_EQ(b->GetMouseState(), 0);
}

TEST_F(ControlFixture, PressReleasedElsewherePostsNothing) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1006);
  QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
  Deliver();
  EXPECT_TRUE(m_window->Of(tv::WM_COMMAND).empty());
  EXPECT_EQ(Face(b), DOWN);  // until the skin clears it
}

// The dialog clears every hover on its own mouse moves, so the moves and presses a
// button or slider handles must stay with it; a plain static lets them through to the
// dialog, as a static control does.
TEST_F(ControlFixture, MouseMessagesStayWithButtonsAndSliders) {
  struct Parent : QWidget {
    int moves = 0, presses = 0;
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  } parent;
  parent.setGeometry(0, 0, 320, 200);
  parent.setMouseTracking(true);
  parent.show();
  auto place = [&](tv::CSkinStatic* c, const tv::SkinRect& r) {
    c->SetSkin(&parent, 1005, &m_main, &m_over, &m_down, r);
    c->ApplyRect();
  };
  auto* button = new tv::CSkinButton(&parent);
  place(button, {20, 20, 100, 60});
  auto* slider = new tv::CSkinSlider(&parent);
  place(slider, {20, 100, 220, 120});
  slider->SetRange(0, 1000);
  auto* plain = new tv::CSkinStatic(&parent);
  place(plain, {240, 20, 300, 60});

  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  // Through the window, as the pointer's events come: each picks the widget under it.
  QWindow* window = parent.windowHandle();
  QTest::mouseMove(window, QPoint(30, 30));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_EQ(button->GetMouseState(), 2);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(70, 105));
  QTest::mouseMove(window, QPoint(80, 106));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(80, 106));
  EXPECT_EQ(parent.moves, 0);
  EXPECT_EQ(parent.presses, 0);
  QTest::mouseMove(window, QPoint(250, 30));
  EXPECT_EQ(parent.moves, 1) << "a plain static lets the move through";
}

TEST_F(ControlFixture, DoubleClickGivesNoPressLookButTwoCommands) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1007);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  Send(b, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(b->GetMouseState(), 1);
  Send(b, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
  Deliver();
  EXPECT_EQ(m_window->Of(tv::WM_COMMAND).size(), 2u);
}

TEST_F(ControlFixture, ToggleInDisplayStateTwoStaysPressed) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1080);
  b->SetToggle(true);
  b->SetChecked(true);
  EXPECT_TRUE(b->IsChecked());
  EXPECT_EQ(Face(b), DOWN);
  Move(b, QPoint(10, 10));
  EXPECT_EQ(b->GetMouseState(), 0);  // a toggle does not follow moves
  EXPECT_EQ(Face(b), DOWN);
  QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(Face(b), DOWN);
  QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(b->GetMouseState(), 0);
  EXPECT_EQ(Face(b), DOWN);
  ASSERT_EQ(m_window->Of(tv::WM_COMMAND).size(), 1u);
  b->SetChecked(false);
  EXPECT_EQ(Face(b), MAIN);
}

TEST_F(ControlFixture, DisplayStatesOfAPushButton) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1016);
  b->SetChecked(true);  // no effect on a push button
  EXPECT_FALSE(b->IsChecked());
  EXPECT_EQ(Face(b), MAIN);
  b->SetDisplayState(2);
  EXPECT_TRUE(b->IsChecked());
  Move(b, QPoint(10, 10));
  EXPECT_EQ(Face(b), DOWN);
  b->SetDisplayState(1);  // any other value: the normal face
  EXPECT_EQ(Face(b), MAIN);
  b->SetDisplayState(0);
  EXPECT_EQ(Face(b), OVER);
}

TEST_F(ControlFixture, ModifierKeysDuringADrag) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1017);
  struct Case {
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers mods;
    int state;
  } cases[] = {
      {Qt::LeftButton, Qt::NoModifier, 2},
      {Qt::LeftButton, Qt::ShiftModifier, 1},
      {Qt::LeftButton, Qt::ControlModifier, 1},
      {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, 1},
      {Qt::NoButton, Qt::NoModifier, 1},
  };
  for (const Case& c : cases) {
    Send(b, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, c.buttons, c.mods);
    EXPECT_EQ(b->GetMouseState(), c.state);
    EXPECT_EQ(Face(b), c.state == 2 ? DOWN : OVER);
  }
}

TEST_F(ControlFixture, MissingOverPicturePaintsNothingOnHover) {
  auto* b = Add<tv::CSkinButton>({20, 20, 100, 60}, 1020, /*withOver=*/false);
  Move(b, QPoint(10, 10));
  EXPECT_EQ(Face(b), WINDOW);
}

TEST_F(ControlFixture, SliderFollowsThePressAndReportsOnRelease) {
  auto* s = Add<tv::CSkinSlider>({40, 100, 240, 120}, 1030);
  s->SetRange(0, 1000);
  QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  EXPECT_EQ(s->GetPos(), 250);
  QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(199, 10));
  EXPECT_EQ(s->GetPos(), 995);
  Send(s, QEvent::MouseMove, QPoint(120, 10), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(s->GetPos(), 995);  // a drag with Shift does not move it
  QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(199, 10));
  Deliver();
  const auto posted = m_window->Of(tv::WM_SKIN_SLIDER);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].wParam, 1030u);
  EXPECT_EQ(posted[1].lParam, 995);
  EXPECT_TRUE(m_window->Of(tv::WM_COMMAND).empty());

  // Painted: down picture up to the value, main after it, each at the slider's place.
  s->SetPos(500);
  Deliver();
  const QImage img = m_window->grab(s->geometry()).toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      ASSERT_EQ(FaceAt(img, s, QPoint(x, y)), x < 100 ? DOWN : MAIN) << x << ", " << y;
}

TEST_F(ControlFixture, SliderClampsAndIgnoresInputWhenDisabled) {
  auto* s = Add<tv::CSkinSlider>({40, 100, 240, 120}, 1112);
  s->SetRange(0, 100);
  struct Case {
    int32_t pos;
    int32_t value;
  } cases[] = {{-5, 0}, {250, 100}, {42, 42}, {INT32_MIN, 0}, {INT32_MAX, 100}};
  for (const Case& c : cases) {
    s->SetPos(c.pos);
    EXPECT_EQ(s->GetPos(), c.value) << c.pos;
  }
  s->EnableInput(false);
  s->SetPos(30);
  QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
  Send(s, QEvent::MouseMove, QPoint(160, 10), Qt::NoButton, Qt::LeftButton);
  QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
  Deliver();
  EXPECT_EQ(s->GetPos(), 30);
  EXPECT_TRUE(m_window->Of(tv::WM_SKIN_SLIDER).empty());
}

TEST_F(ControlFixture, SliderWithoutRangePaintsNothing) {
  auto* s = Add<tv::CSkinSlider>({40, 100, 240, 120}, 1054);
  s->SetText("50");
  s->SetTextRect(5, 3);
  EXPECT_EQ(Face(s, QPoint(100, 10)), WINDOW);
  s->SetRange(0, 65535);
  EXPECT_EQ(Face(s, QPoint(100, 10)), MAIN);
}

TEST_F(ControlFixture, SliderTextIsDrawn) {
  auto* s = Add<tv::CSkinSlider>({40, 100, 240, 130}, 1054);
  s->SetRange(0, 65535);
  s->SetTextRect(5, 3);
  s->SetText("100");
  Deliver();
  const QImage img = m_window->grab(s->geometry()).toImage();
  int dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 150; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 40;
  EXPECT_GT(dark, 10);  // right-aligned black digits
}

TEST_F(ControlFixture, TextStatesAndNumbers) {
  auto* t = Add<tv::CSkinText>({10, 10, 210, 60}, 1121);
  t->SetTextOrigin(0, 3);
  t->SetTextColor(tv::RGB(255, 255, 255));
  t->SetFormat(tv::DT_CENTER);
  struct Case {
    int state;
    uint32_t face;
  } cases[] = {{0, MAIN}, {1, OVER}, {2, DOWN}, {3, WINDOW}, {-1, WINDOW}};
  for (const Case& c : cases) {
    t->SetState(c.state, true);
    EXPECT_EQ(Face(t, QPoint(1, 45)), c.face) << c.state;
  }
  // State 3: only the text is painted.
  t->SetNumber(-7);
  EXPECT_EQ(t->GetText(), QStringLiteral("-7"));
  Deliver();
  const QImage img = m_window->grab(t->geometry()).toImage();
  int white = 0, other = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint32_t c = Rgb(img, x, y);
      if (qGray(c) > 200) ++white;
      else if (c != WINDOW && qGray(c) < qGray(WINDOW)) ++other;
    }
  EXPECT_GT(white, 5);
  EXPECT_EQ(other, 0);
}

TEST_F(ControlFixture, LevelMeterFillsFromTheBottom) {
  auto* m = Add<tv::CLevelMeter>({300, 10, 316, 100}, 1086);  // 90 rows
  struct Case {
    int level;
    int lit;
  } cases[] = {{-7200, 0}, {-9000, 0}, {-2700, 45}, {1800, 90}, {5000, 90}, {-6300, 9}};
  m->SetState(2);
  for (const Case& c : cases) {
    m->SetLevel(c.level);
    EXPECT_EQ(m->LitHeight(), c.lit) << c.level;
    // The top rows from down, the bottom `lit` rows from the bottom of the meter's
    // rectangle in over: every pixel the picture's own at that place.
    Deliver();
    const QImage img = m_window->grab(m->geometry()).toImage();
    ASSERT_EQ(img.height(), 90);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        ASSERT_EQ(FaceAt(img, m, QPoint(x, y)), y < 90 - c.lit ? DOWN : OVER)
            << c.level << ": " << x << ", " << y;
  }
  // Idle shows the normal picture whatever the level; a new state starts empty.
  m->SetState(0);
  m->SetLevel(1800);
  EXPECT_EQ(Face(m, QPoint(8, 85)), MAIN);
  m->SetState(2);
  EXPECT_EQ(m->GetLevel(), 0);
  EXPECT_EQ(Face(m, QPoint(8, 85)), DOWN);
  m->SetState(5);
  EXPECT_EQ(Face(m, QPoint(8, 85)), WINDOW);
}

TEST(SkinFont, HeightsAsTheScreensGiveThem) {
  skintest::App();
  struct Case {
    int32_t height;
    int weight;
  } cases[] = {{-12, 400}, {-35, 700}, {13, 700}, {18, 400}};
  for (const Case& c : cases) {
    tv::LogFont lf;
    lf.lfHeight = c.height;
    lf.lfWeight = c.weight;
    const QFont f = tv::FontFromLogFont(lf);
    EXPECT_EQ(f.bold(), c.weight >= 700);
    if (c.height < 0) {
      EXPECT_EQ(f.pixelSize(), -c.height);  // character height
    } else {
      const QFontMetrics fm(f);  // cell height: ascent plus descent
      EXPECT_NEAR(fm.ascent() + fm.descent(), c.height, 1) << c.height;
    }
  }
}

TEST_F(ControlFixture, AbsurdRectanglesDoNotCrash) {
  const tv::SkinRect rects[] = {
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
      {50, 50, 10, 10},
      {-100, -100, 20000000, 30},
  };
  for (const tv::SkinRect& r : rects) {
    auto* b = Add<tv::CSkinButton>(r, 1);
    auto* s = Add<tv::CSkinSlider>(r, 2);
    auto* m = Add<tv::CLevelMeter>(r, 3);
    s->SetRange(0, 100);
    s->SetPos(50, true);
    m->SetState(2);
    m->SetLevel(0);
    Deliver();
    (void)m_window->grab(QRect(0, 0, 320, 200));
    EXPECT_GE(b->width(), 0);
    EXPECT_GE(b->height(), 0);
    EXPECT_EQ(b->width(), b->RectWidth());
    if (r.right <= r.left) {
      EXPECT_EQ(s->GetPos(), 0);  // no width: the mouse gives 0
    }
    EXPECT_GE(m->LitHeight(), 0);
    EXPECT_LE(m->LitHeight(), m->RectHeight());
    delete b;
    delete s;
    delete m;
  }
}

}  // namespace

int main(int argc, char** argv) {
  skintest::App();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// A control reaching past its pictures (the full-screen caption line on a display larger
// than the skin) shows its picture where there is one and black beyond, never what was
// drawn there before.
TEST_F(ControlFixture, BeyondThePictureIsBlack) {
  m_window->setGeometry(0, 0, 400, 240);
  auto* t = Add<tv::CSkinText>({200, 150, 400, 240}, 1102);
  Deliver();
  const QImage img = m_window->grab(t->geometry()).toImage();
  EXPECT_EQ(FaceAt(img, t, QPoint(10, 10)), MAIN);   // (210, 160) lies on the picture
  EXPECT_EQ(Rgb(img, 150, 20), 0u);                   // (350, 170): right of it
  EXPECT_EQ(Rgb(img, 10, 70), 0u);                    // (210, 220): below it
}

// A screen fitted below its size: controls at their rectangles times the scale, the
// pointer taken back into skin pixels, a click still the button's command.
TEST_F(ControlFixture, ScaledControlsPlaceAndMapThePointer) {
  auto* s = Add<tv::CSkinSlider>({40, 100, 240, 120}, 1030);
  s->SetRange(0, 1000);
  s->ApplyRect(QPoint(3, 4), 0.5);
  EXPECT_EQ(s->geometry(), QRect(23, 54, 100, 10));
  QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(25, 5));
  EXPECT_EQ(s->GetPos(), 250) << "x 25 of the half-size slider is skin x 50";
  QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(25, 5));
  auto* b = Add<tv::CSkinButton>({200, 20, 300, 60}, 1010);
  b->ApplyRect(QPoint(), 0.78125);
  EXPECT_EQ(b->geometry(), QRect(156, 16, 78, 31));
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(70, 28));
  Deliver();
  const auto commands = m_window->Of(tv::WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 1010u);
  // Back at its own size it paints its own pixels again.
  b->ApplyRect();
  EXPECT_EQ(b->geometry(), QRect(200, 20, 100, 40));
  EXPECT_EQ(Face(b, QPoint(10, 10)), OVER) << "the pointer is still over it";
}
