/*
 * Turns one picture into a window of exactly its size and passes left-button releases over a fixed
 * list of rectangles to the derived class. DoModal loads the picture first, because the size, the
 * centring and the painting all take it as given, and lets OnInitDialog run before the window
 * appears. The move and release handlers share HitTest, so the hand pointer shows exactly where a
 * release would count.
 */
#include "dialogs/skinned_dialog.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include "dialogs/dialog_result.h"
#include "platform/drives.h"
#include "platform/msgbox.h"

namespace tv {
namespace {

const char* const SKIN_ERROR_TEXT = "스킨 이미지 오류입니다.\r\n\r\nTalvenor를 다시 설치하십시요.";

// A gloved hand pointing up, drawn once: index finger from the hot spot down, three
// folded fingers and the thumb on the left.
QPixmap HandPixmap() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(10.5, 0.5, 4, 16), 2, 2);     // index finger, tip at (12, 1)
  hand.addRoundedRect(QRectF(14.5, 8.5, 4, 10), 2, 2);     // folded fingers
  hand.addRoundedRect(QRectF(18.5, 9.5, 4, 10), 2, 2);
  hand.addRoundedRect(QRectF(22.5, 11.5, 3.5, 9), 1.5, 1.5);
  hand.addRoundedRect(QRectF(5.5, 13.5, 6, 4), 2, 2);      // thumb
  hand.addRoundedRect(QRectF(8.5, 15.5, 17.5, 10), 3, 3);  // palm
  // The palm overlaps the fingers, and an odd-even fill would leave holes there; winding fill
  // makes simplified() join the shapes into one outline.
  hand.setFillRule(Qt::WindingFill);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(hand.simplified());
  return pixmap;
}

}  // namespace

const QCursor& HandCursor() {
  static const QCursor cursor(HandPixmap(), 12, 1);
  return cursor;
}

QRect DialogUnitsToPixels(int x, int y, int width, int height) {
  // Base units of the dialogs' 9 pt font, the same the skin's pictures are drawn with
  // (resources/skin/ani.json "dialogUnits"): 7 x 12 pixels per 4 x 8 units.
  constexpr int BASE_X = 7, BASE_Y = 12;
  // Multiplying before dividing keeps the fraction until the end: 3 units across give 21 / 4 = 5
  // pixels, where 3 / 4 first would give 0.
  return QRect(x * BASE_X / 4, y * BASE_Y / 8, width * BASE_X / 4, height * BASE_Y / 8);
}

CSkinnedDialog::CSkinnedDialog(QWidget* parent, std::string aniSkinPath, std::string pictureName,
                               std::vector<HitRect> hitRects)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_strAniSkinPath(std::move(aniSkinPath)),
      m_strPictureName(std::move(pictureName)),
      m_hitRects(std::move(hitRects)) {
  QFont font;
  font.setFamilies({QStringLiteral("Gulim"), QStringLiteral("굴림"), QStringLiteral("NanumGothic")});
  font.setPointSize(9);
  setFont(font);
  // Without tracking, Qt sends move events only while a button is held, and the hand would not
  // appear on hovering.
  setMouseTracking(true);
  setModal(true);
}

std::string CSkinnedDialog::PicturePath() const {
  return ResolvePath(m_strAniSkinPath + "\\other\\" + m_strPictureName);
}

int CSkinnedDialog::DoModal() {
  std::string path = PicturePath();
  if (path.empty() || !m_dib.Load(path)) {
    ShowMessageBox(parentWidget(), QString::fromUtf8(SKIN_ERROR_TEXT));
    return 0;
  }
  OnInitDialog();
  setFixedSize(m_dib.GetSize());
  // rect() already has the picture's size here: on a 1920 x 1080 screen at the origin, a 400 x 300
  // picture goes to (959, 539) - (199, 149) = (760, 390).
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  return exec();
}

// QDialog's own reject would end with 0, which DoModal's callers read as a picture that could not
// be loaded.
void CSkinnedDialog::reject() { done(IDCANCEL); }

void CSkinnedDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_dib.DrawAt(painter, 0, 0);
}

int CSkinnedDialog::HitTest(const QPoint& p) const {
  for (size_t i = 0; i < m_hitRects.size(); ++i)
    if (m_hitRects[i].Contains(p)) return int(i);
  return -1;
}

void CSkinnedDialog::mouseMoveEvent(QMouseEvent* event) {
  if (HitTest(event->position().toPoint()) >= 0)
    setCursor(HandCursor());
  else
    unsetCursor();
  QDialog::mouseMoveEvent(event);
}

void CSkinnedDialog::mouseReleaseEvent(QMouseEvent* event) {
  QDialog::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  int index = HitTest(event->position().toPoint());
  if (index >= 0) OnHit(index);
}

}  // namespace tv
