#pragma once
// The film area's OpenGL view: a QOpenGLWidget that covers the player widget and lets
// it do the drawing. It only reports its context's life (made, about to go), asks its
// host to draw into its framebuffer and says when that reached the screen; mouse events
// pass through to the player.

#include <QOpenGLWidget>

class CMpvGlHost {
 public:
  virtual ~CMpvGlHost() = default;
  // The view's context was made and is current.
  virtual void OnGlContextReady() = 0;
  // The view's context is about to be destroyed and is current.
  virtual void OnGlContextGone() = 0;
  // Draw into framebuffer fbo of w x h device pixels; the view's context is current.
  virtual void OnGlPaint(unsigned fbo, int w, int h) = 0;
  // What the view drew is now on the screen.
  virtual void OnGlSwapped() = 0;
};

class CMpvGlView : public QOpenGLWidget {
 public:
  CMpvGlView(CMpvGlHost* host, QWidget* parent);
  ~CMpvGlView() override;
  CMpvGlView(const CMpvGlView&) = delete;
  CMpvGlView& operator=(const CMpvGlView&) = delete;

  // Draws into the framebuffer at once, also while the view is hidden (then nothing is
  // shown, but the film keeps its pace). False when the view has no context yet.
  bool PaintNow();

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void ContextGone();
  CMpvGlHost* m_pHost;
  QMetaObject::Connection m_destroyWatch;
};
