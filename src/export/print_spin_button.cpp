/*
 * Draws two stacked arrows and moves a position one step per click or key press. Mouse and
 * keyboard both go through Step, the only place that sends PositionChanged; SetRange and SetPos
 * merely repaint, so an owner can set the position from its own handler without being called back.
 */
#include "export/print_spin_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace tv {

CSpinButton::CSpinButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CSpinButton::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  m_nPos = Clamp(m_nPos);
  update();
}

int CSpinButton::Clamp(int pos) const {
  // std::clamp needs its bounds in ascending order, and the range may be given reversed.
  return std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
}

void CSpinButton::SetPos(int pos) {
  m_nPos = Clamp(pos);
  update();
}

void CSpinButton::Step(int direction) {
  if (!isEnabled() || direction == 0) return;
  const int towards = direction > 0 ? m_nUpper : m_nLower;
  if (m_nPos == towards) return;
  // The direction follows the bound, not the sign: with lower 10 and upper 1, an up step takes 5
  // to 4.
  m_nPos += towards > m_nPos ? 1 : -1;
  update();
  emit PositionChanged(m_nPos);
}

QRect CSpinButton::UpArrowRect() const { return QRect(0, 0, width(), height() / 2); }
QRect CSpinButton::DownArrowRect() const {
  // The lower arrow takes the odd pixel, leaving no gap: a height of 15 splits into 7 and 8.
  return QRect(0, height() / 2, width(), height() - height() / 2);
}

void CSpinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int arrow : {+1, -1}) {
    QStyleOption option;
    option.initFrom(this);
    option.rect = arrow > 0 ? UpArrowRect() : DownArrowRect();
    if (m_nPressed == arrow) option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);
    style()->drawPrimitive(arrow > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                           &option, &p, this);
  }
}

void CSpinButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  // A press outside both arrows gives 0, which Step ignores.
  m_nPressed = UpArrowRect().contains(at) ? +1 : DownArrowRect().contains(at) ? -1 : 0;
  update();
  Step(m_nPressed);
}

void CSpinButton::mouseReleaseEvent(QMouseEvent* event) {
  m_nPressed = 0;
  update();
  QWidget::mouseReleaseEvent(event);
}

void CSpinButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: Step(+1); break;
    case Qt::Key_Down: Step(-1); break;
    default: QWidget::keyPressEvent(event); return;
  }
}

void CSpinButton::changeEvent(QEvent* event) {
  // The arrows are drawn from the widget's enabled state, so a change needs a repaint.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

}  // namespace tv
