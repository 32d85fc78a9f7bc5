/*
 * Shows one line of text built from two callbacks and ties its visibility to another widget
 * through an event filter. Refresh() rebuilds the text whenever that widget is shown.
 */
#include "mainwnd/review_line.h"

#include <QEvent>

namespace tv {

CReviewLine::CReviewLine(QWidget* parent, std::function<QString()> name, std::function<int()> count)
    : QLabel(parent), m_name(std::move(name)), m_count(std::move(count)) {
  setObjectName(QStringLiteral("reviewLine"));
  setGeometry(LEFT, TOP, WIDTH, HEIGHT);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setStyleSheet(QStringLiteral("color: rgb(240, 168, 48); font-size: 14px; font-weight: bold;"));
}

void CReviewLine::FollowVisibility(QWidget* menuControl) {
  menuControl->installEventFilter(this);
  // The filter hears only later changes, so the present state is copied once here.
  setVisible(menuControl->isVisible());
  Refresh();
}

void CReviewLine::Refresh() {
  const QString name = m_name ? m_name() : QString();
  if (name.isEmpty()) {
    setText(QStringLiteral("로그인하지 않았습니다"));
    return;
  }
  const int n = m_count ? m_count() : 0;
  setText(QStringLiteral("%1 님 · 복습할 문장 %2개").arg(name).arg(n));
}

bool CReviewLine::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Show) {
    Refresh();
    show();
    raise();
  } else if (e->type() == QEvent::Hide) {
    hide();
  }
  // The base filter returns false, so the watched control still handles its own event.
  return QLabel::eventFilter(watched, e);
}

}  // namespace tv
