#include "playback/mpv_gl_view.h"

#include <QOpenGLContext>

CMpvGlView::CMpvGlView(CMpvGlHost* host, QWidget* parent) : QOpenGLWidget(parent), m_pHost(host) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each frame is drawn whole; keeping the framebuffer between paints lets a paint that
  // is only Qt's (an expose) show the last frame without drawing it again.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] { m_pHost->OnGlSwapped(); });
}

CMpvGlView::~CMpvGlView() {
  // The host may be gone by the time Qt destroys the context.
  QObject::disconnect(m_destroyWatch);
}

void CMpvGlView::initializeGL() {
  // Qt makes a new context when the view moves to another top-level window; the old
  // one announces its end first.
  QObject::disconnect(m_destroyWatch);
  m_destroyWatch = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { ContextGone(); },
                           Qt::DirectConnection);
  m_pHost->OnGlContextReady();
}

void CMpvGlView::ContextGone() {
  QObject::disconnect(m_destroyWatch);
  makeCurrent();
  m_pHost->OnGlContextGone();
  doneCurrent();
}

void CMpvGlView::paintGL() {
  const qreal ratio = devicePixelRatioF();
  m_pHost->OnGlPaint(defaultFramebufferObject(), static_cast<int>(width() * ratio),
                     static_cast<int>(height() * ratio));
}

bool CMpvGlView::PaintNow() {
  if (!context()) return false;
  makeCurrent();
  paintGL();
  doneCurrent();
  return true;
}
