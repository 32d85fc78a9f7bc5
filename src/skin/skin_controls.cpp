#include "skin/skin_controls.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/winmsg.h"
#include "skin/dib.h"

namespace tv {
namespace {

// Widgets cannot be larger than this; absurd skin rectangles are clamped to it.
constexpr int64_t MAX_WIDGET_SIZE = 16777215;

int ClampSize(int64_t v) { return int(std::clamp<int64_t>(v, 0, MAX_WIDGET_SIZE)); }

// Left button alone, no Shift or Control: the key flags are exactly "left button".
bool OnlyLeftButton(const QMouseEvent* e) {
  return e->buttons() == Qt::LeftButton &&
         !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
}

}  // namespace

QFont FontFromLogFont(const LogFont& lf) {
  QFont f(QString::fromStdString(lf.lfFaceName.empty() ? std::string("Arial") : lf.lfFaceName));
  f.setWeight(lf.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
  int height = lf.lfHeight == 0 ? -12 : lf.lfHeight;
  if (height < 0) {
    f.setPixelSize(-height);
  } else {
    // Cell height: scale the em so ascent plus descent comes to the height.
    f.setPixelSize(height);
    const QFontMetrics fm(f);
    const int cell = fm.ascent() + fm.descent();
    if (cell > 0) f.setPixelSize(std::max(1, height * height / cell));
  }
  return f;
}

void DrawSkinText(QPainter& p, const QRect& rect, unsigned format, const QString& text) {
  int flags = 0;
  if (format & DT_CENTER)
    flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  QString t = text;
  if (format & DT_SINGLELINE) {
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flags |= Qt::TextSingleLine;
    if (format & DT_VCENTER)
      flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
      flags |= Qt::AlignBottom;
    else
      flags |= Qt::AlignTop;
  } else {
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.remove(QLatin1Char('\r'));
    flags |= Qt::AlignTop;
  }
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  p.drawText(rect, flags, t);
}

// ---------------------------------------------------------------- CSkinStatic

// A plain skin static lets the mouse through to the dialog, as a static control does;
// the controls that answer the mouse take it back.
CSkinStatic::CSkinStatic(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CSkinStatic::SetSkin(QObject* owner, int id, const CDib* main, const CDib* over,
                          const CDib* down, const SkinRect& rect) {
  m_pOwner = owner;
  m_nId = id;
  m_pMain = main;
  m_pOver = over;
  m_pDown = down;
  m_rect = rect;
}

int CSkinStatic::RectWidth() const { return ClampSize(m_rect.Width()); }
int CSkinStatic::RectHeight() const { return ClampSize(m_rect.Height()); }

void CSkinStatic::ApplyRect(QPoint offset, double scale) {
  // The face is still cut from the picture at the rectangle itself.
  m_dScale = scale > 0 ? scale : 1.0;
  if (m_dScale == 1.0) {
    setGeometry(m_rect.left + offset.x(), m_rect.top + offset.y(), RectWidth(), RectHeight());
  } else {
    // Edges rounded one by one, so neighbouring controls still meet.
    auto at = [this](int64_t v) { return int(std::llround(double(v) * m_dScale)); };
    const int left = at(m_rect.left), top = at(m_rect.top);
    setGeometry(left + offset.x(), top + offset.y(), std::max(1, at(m_rect.left + RectWidth()) - left),
                std::max(1, at(m_rect.top + RectHeight()) - top));
  }
  show();
  raise();
}

void CSkinStatic::PaintFace(QPainter& p, const CDib* picture) const {
  if (!picture) return;
  // Where the rectangle reaches past the picture (a full-screen control on a screen
  // larger than the skin's pictures) it is black, not whatever was drawn there before.
  const QSize size = picture->GetSize();
  if (m_rect.left < 0 || m_rect.top < 0 || m_rect.left + RectWidth() > size.width() ||
      m_rect.top + RectHeight() > size.height())
    p.fillRect(QRect(0, 0, RectWidth(), RectHeight()), Qt::black);
  // A band wider than the picture (the full-screen caption line on a wide screen) has
  // the picture's part of it drawn out over its whole width, so the text never falls
  // onto black beside it.
  const int64_t right = m_rect.left + RectWidth();
  if (m_rect.left >= 0 && m_rect.left < size.width() && right > size.width() && m_rect.top >= 0 &&
      m_rect.top + RectHeight() <= size.height()) {
    const QRect source(int(m_rect.left), int(m_rect.top), int(size.width() - m_rect.left), RectHeight());
    p.drawImage(QRect(0, 0, RectWidth(), RectHeight()), picture->Image(), source);
    return;
  }
  picture->DrawPart(p, m_rect.left, m_rect.top, RectWidth(), RectHeight());
}

void CSkinStatic::ScalePainter(QPainter& p) const {
  if (m_dScale == 1.0 || RectWidth() <= 0 || RectHeight() <= 0) return;
  p.scale(double(width()) / RectWidth(), double(height()) / RectHeight());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

int CSkinStatic::SkinX(double x) const {
  if (m_dScale == 1.0 || width() <= 0) return int(x);
  return int(x * RectWidth() / width());
}

void CSkinStatic::Post(unsigned message, uintptr_t wParam, intptr_t lParam) const {
  if (m_pOwner) PostWinMessage(m_pOwner, message, wParam, lParam);
}

void CSkinStatic::OnWinMessage(const CWinMessageEvent&) {}

void CSkinStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ScalePainter(p);
  PaintFace(p, m_pMain);
}

void CSkinStatic::customEvent(QEvent* e) {
  if (const CWinMessageEvent* msg = AsWinMessage(e)) OnWinMessage(*msg);
}

// ---------------------------------------------------------------- CSkinButton

// Buttons and sliders keep their mouse messages: the dialog's own moves clear every
// hover, so a move over a button must not reach it as well.
CSkinButton::CSkinButton(QWidget* parent) : CSkinStatic(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setAttribute(Qt::WA_NoMousePropagation);
}

void CSkinButton::SetChecked(bool checked) {
  if (!m_bToggle) return;
  m_nDisplayState = checked ? 2 : 0;
  update();
}

void CSkinButton::SetDisplayState(int state) {
  m_nDisplayState = state;
  update();
}

void CSkinButton::ClearHoverState() {
  if (m_nMouseState == 0) return;
  m_nMouseState = 0;
  update();
}

void CSkinButton::OnWinMessage(const CWinMessageEvent& msg) {
  if (msg.Message() == WM_SKIN_HOVER && msg.WParam() == SKIN_HOVER_CLEAR) ClearHoverState();
}

void CSkinButton::paintEvent(QPaintEvent*) {
  const CDib* picture = nullptr;
  if (m_nDisplayState == 2)
    picture = m_pDown;
  else if (m_nDisplayState != 0)
    picture = m_pMain;
  else if (m_nMouseState == 0)
    picture = m_pMain;
  else if (m_nMouseState == 1)
    picture = m_pOver;
  else if (m_nMouseState == 2)
    picture = m_pDown;
  QPainter p(this);
  ScalePainter(p);
  if (!isEnabled()) p.setOpacity(0.35);  // a button that cannot be used looks so
  PaintFace(p, picture);
}

// Nothing captures the mouse in this design: events that Qt's implicit grab delivers
// while the pointer is outside the button are dropped, as the button would never have
// seen them.
void CSkinButton::mouseMoveEvent(QMouseEvent* e) {
  if (!rect().contains(e->position().toPoint())) return;
  Post(WM_SKIN_HOVER, SKIN_HOVER_OVER, ToLParam());
  if (!m_bToggle) {
    m_nMouseState = OnlyLeftButton(e) ? 2 : 1;
    update();
  }
  QWidget::mouseMoveEvent(e);
}

void CSkinButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  Post(WM_SKIN_HOVER, SKIN_HOVER_OVER, ToLParam());
  m_nMouseState = 2;
  update();
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!rect().contains(e->position().toPoint())) return;  // released elsewhere: no click
  Post(WM_SKIN_HOVER, SKIN_HOVER_OVER, ToLParam());
  Post(WM_COMMAND, uintptr_t(m_nId), 0);
  m_nMouseState = m_bToggle ? 0 : 1;
  update();
}

// A quick second click gives no press look, but its release still posts a command.
void CSkinButton::mouseDoubleClickEvent(QMouseEvent*) {}

// ---------------------------------------------------------------- CSkinSlider

CSkinSlider::CSkinSlider(QWidget* parent) : CSkinStatic(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setAttribute(Qt::WA_NoMousePropagation);
  m_font = FontFromLogFont(LogFont{});
}

void CSkinSlider::SetRange(int32_t minimum, int32_t maximum) {
  m_nMin = minimum;
  m_nMax = maximum;
  m_nRange = int64_t(maximum) - minimum;
}

void CSkinSlider::SetPos(int32_t pos, bool fromMouse) {
  if (!fromMouse) {
    // Clamp as max(min, min(max, pos)); an inverted range ends at the minimum.
    m_nValue = std::max(m_nMin, std::min(m_nMax, pos));
  } else {
    const int64_t width = m_rect.Width();
    int64_t v = width > 0 ? m_nRange * int64_t(pos) / width : 0;
    m_nValue = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
  update();
}

void CSkinSlider::SetText(const QString& text) {
  m_strText = text;
  update();
}

void CSkinSlider::SetTextRect(int x, int y) {
  m_bTextRectSet = true;
  m_nTextInsetX = x;
  m_nTextInsetY = y;
}

void CSkinSlider::paintEvent(QPaintEvent*) {
  if (m_nRange <= 0) return;
  QPainter p(this);
  ScalePainter(p);
  PaintFace(p, m_pMain);
  if (m_pDown) {
    const int64_t w = m_rect.Width();
    int64_t filled = w > 0 ? w * int64_t(m_nValue) / m_nRange : 0;
    filled = std::clamp<int64_t>(filled, 0, RectWidth());
    if (filled > 0) m_pDown->DrawPart(p, m_rect.left, m_rect.top, int(filled), RectHeight());
  }
  // Until SetTextRect the text rectangle is empty and clips the text away.
  if (!m_strText.isEmpty() && m_bTextRectSet) {
    p.setFont(m_font);
    p.setPen(Qt::black);
    const QRect r(QPoint(m_nTextInsetX, m_nTextInsetY),
                  QPoint(RectWidth() - m_nTextInsetX - 1, RectHeight() - m_nTextInsetY - 1));
    if (r.isValid()) DrawSkinText(p, r, m_nFormat, m_strText);
  }
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (rect().contains(pt) && OnlyLeftButton(e) && m_bInput) SetPos(SkinX(e->position().x()), true);
  QWidget::mouseMoveEvent(e);
}

void CSkinSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_bInput) SetPos(SkinX(e->position().x()), true);
  QWidget::mousePressEvent(e);
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_bInput && rect().contains(e->position().toPoint()))
    Post(WM_SKIN_SLIDER, uintptr_t(m_nId), m_nValue);
  QWidget::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------- CSkinText

CSkinText::CSkinText(QWidget* parent) : CSkinStatic(parent) {
  m_font = FontFromLogFont(LogFont{});
}

void CSkinText::SetState(int state, bool repaint) {
  m_nState = state;
  if (repaint) update();
}

void CSkinText::SetTextOrigin(int x, int y) {
  m_bOriginSet = true;
  m_nOriginX = x;
  m_nOriginY = y;
}

void CSkinText::SetText(const QString& text) {
  m_strText = text;
  update();
}

void CSkinText::SetNumber(int n) { SetText(QString::number(n)); }

void CSkinText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ScalePainter(p);
  const CDib* picture = m_nState == 0 ? m_pMain : m_nState == 1 ? m_pOver : m_nState == 2 ? m_pDown : nullptr;
  PaintFace(p, picture);
  if (m_strText.isEmpty() || !m_bOriginSet) return;
  p.setFont(m_font);
  p.setPen(QColor(int(m_color & 0xFF), int((m_color >> 8) & 0xFF), int((m_color >> 16) & 0xFF)));
  const QRect r(QPoint(m_nOriginX, m_nOriginY), QPoint(RectWidth() - 1, RectHeight() - 1));
  DrawSkinText(p, r, m_nFormat | DT_WORDBREAK, m_strText);
}

}  // namespace tv
