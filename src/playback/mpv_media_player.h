#pragma once
// The film player on libmpv. The widget is the film area; mpv decodes, and one of two
// renderers draws:
// - OpenGL, where the platform gives a usable context: a QOpenGLWidget covers the film
//   area and mpv draws each frame into it at the area's size (the GPU scales);
// - software otherwise (the offscreen platform, no GL, or the "Renderer" setting):
//   mpv's software renderer turns each frame into RGB at the film's own size and the
//   widget paints that picture fitted into itself (Qt scales, with its fast transform).
// mpv's video output needs a render context before it starts, but the GL view only gets
// its context when first shown (and a new one when it moves to another window). So the
// software renderer is there from the start and the player changes renderer whenever
// the view's context comes or goes, taking the video track off and on again around the
// change so that mpv starts its video output afresh on the new renderer.
//
// Frames are shown on the film's clock: mpv hands each frame over a little before its
// display time; the player waits for that time, draws the frame and puts it on the
// screen at once (not whenever the next paint comes), then tells mpv it was swapped.
// mpv waits for that before it hands over the next one, so no frame is overwritten
// unseen.
//
// mpv runs its own threads; everything they tell us is posted to this widget and handled
// on its thread, so the events reach the sink on the main window's thread, in order.

#include "playback/media_player.h"
#include "playback/mpv_gl_view.h"
#include "playback/playback_settings.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <map>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

class CMpvMediaPlayer : public QWidget, public CMediaPlayer, private CMpvGlHost {
  Q_OBJECT
 public:
  explicit CMpvMediaPlayer(QWidget* parent = nullptr);
  CMpvMediaPlayer(const PlaybackSettings& settings, QWidget* parent = nullptr);
  ~CMpvMediaPlayer() override;
  CMpvMediaPlayer(const CMpvMediaPlayer&) = delete;
  CMpvMediaPlayer& operator=(const CMpvMediaPlayer&) = delete;

  // False when libmpv could not be set up; the player then behaves as one without film.
  // libmpv is opened and set up with the first film (or here), not when the player is made.
  bool IsReady() { return EnsureMpv() && m_render != nullptr; }

  double GetCurrentPosition() const override;
  void SetCurrentPosition(double seconds) override;
  double GetDuration() const override;
  void SetFileName(const std::string& path) override;
  bool HasFilm() const override { return m_bLoaded; }
  int32_t GetPlayState() const override { return m_nPlayState; }
  void Play() override;
  void Pause() override;
  void Stop() override;
  void SetBoolProperty(int id, bool value) override { m_properties[id] = value ? 1 : 0; }
  void SetIntProperty(int id, int32_t value) override { m_properties[id] = value; }
  void SetEventSink(CMediaPlayerEvents* sink) override { m_sink = sink; }

  // For tests and the window: the last setting given for an id (-1 when none), the
  // last frame the software renderer made (null while OpenGL draws), and how many
  // frames were taken from mpv and drawn since the film was opened (redraws too).
  int32_t GetProperty(int id) const;
  const QImage& CurrentFrame() const { return m_frame; }
  int64_t FramesRendered() const { return m_nFrames; }
  // Since the film was opened: frames of the film that reached the screen (painted into
  // the window and flushed, or swapped by the GL view), and frames that did not (mpv
  // skipped them because they came too late, or they were drawn while the film area
  // was hidden or covered). Redraws of a frame already shown count as neither.
  int64_t FramesPresented() const { return m_nPresented; }
  int64_t FramesDropped() const;
  // How far from their display times (early or late) presented frames reached the
  // screen while the film played, in milliseconds: the mean and the worst.
  double MeanPresentErrorMs() const { return m_nTimed ? m_dErrorSumMs / m_nTimed : 0.0; }
  double MaxPresentErrorMs() const { return m_dErrorMaxMs; }
  // True from a seek until mpv shows the frame at the new position.
  bool IsSeeking() const { return m_bSeekPending; }
  // True while mpv draws through OpenGL (the view has its context), false while the
  // software renderer does.
  bool UsesOpenGL() const { return m_bGlRender; }
  // What the film area shows now: the GL view's framebuffer, or the last software frame
  // at the film's size.
  QImage GrabFrame();
  // Whether this process's platform gives a usable OpenGL context (never on the
  // offscreen and minimal platforms). Tried once; it loads the GL driver.
  static bool OpenGlAvailable();
  // Whether that context is drawn by graphics hardware rather than a rasteriser
  // running on the processor (Mesa's llvmpipe, softpipe, swrast). Without a graphics
  // device nothing is tried (and no driver loaded).
  static bool HardwareOpenGl();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct PendingEvent {
    enum Kind { DblClick, MouseMove, EndOfStream, PlayStateChange } kind;
    int32_t a = 0, b = 0, c = 0, d = 0;
  };

  bool EnsureMpv();
  void Init(const PlaybackSettings& settings);
  static void OnMpvWakeup(void* self);
  static void OnRenderUpdate(void* self);
  void DrainMpvEvents();
  void HandleMpvEvent(const mpv_event& event);
  void OnFrameReady();
  bool NoteFrame();
  void PresentFrame();
  void PresentSoftwareFrame(bool fresh);
  void PresentGlFrame(bool fresh);
  bool RenderSoftware();
  QRect PictureRect() const;
  void RedrawLater();
  void FramePresented(bool fresh);
  void OnGlSwapped() override;
  void OnGlContextReady() override;
  void OnGlContextGone() override;
  void OnGlPaint(unsigned fbo, int w, int h) override;
  void SwitchRenderer(bool gl);
  bool CreateSoftwareRenderer();
  bool CreateGlRenderer();
  void FreeRenderer();
  bool WaitForLoad(int timeoutMs);
  void Unload();
  bool AtEndOfFilm() const;
  void OnEndReached();
  void EndFilm();
  void SetPlayState(int32_t state);
  void QueueEvent(PendingEvent event);
  void DeliverEvents();
  bool SetPause(bool pause);

  mpv_handle* m_mpv = nullptr;
  mpv_render_context* m_render = nullptr;
  PlaybackSettings m_settings;
  bool m_bMpvTried = false;
  RendererChoice m_renderer = RendererChoice::Auto;
  bool m_bRendererChosen = false;  // the film area was shown and its renderer chosen
  bool m_bGlRender = false;        // m_render draws through the GL view's context
  CMpvGlView* m_glView = nullptr;  // child covering the film area; none without GL
  bool m_bGlDrawnUnswapped = false;  // the GL view drew mpv's frame, not yet on the screen
  bool m_bGlFrameNew = false;        // ... and it is a new picture
  int64_t m_nGlSwaps = 0;
  std::atomic<bool> m_bWakeupPosted{false};
  std::atomic<bool> m_bRenderPosted{false};

  CMediaPlayerEvents* m_sink = nullptr;
  std::deque<PendingEvent> m_events;
  bool m_bDeliveryPosted = false;

  int32_t m_nPlayState = PLAYSTATE_STOPPED;
  bool m_bLoaded = false;      // a film is open and mpv has it
  bool m_bOpening = false;     // SetFileName waits for mpv
  int m_nLoadResult = 0;       // while opening: 0 waiting, 1 loaded, -1 failed
  bool m_bEof = false;         // the film played to its end and said so; Play starts again
  double m_dDuration = 0.0;
  bool m_bSeekPending = false;
  double m_dSeekTarget = 0.0;
  mutable double m_dLastPosition = 0.0;

  int m_nVideoWidth = 0, m_nVideoHeight = 0;      // coded size: what we render
  int m_nDisplayWidth = 0, m_nDisplayHeight = 0;  // with the pixel aspect applied
  struct FreeDeleter { void operator()(void* p) const; };
  std::unique_ptr<unsigned char, FreeDeleter> m_pixels;
  size_t m_nStride = 0;
  QImage m_frame;
  int64_t m_nFrames = 0;

  // A frame mpv has handed over waits here for its display time.
  QTimer m_presentTimer;
  bool m_bFramePending = false;  // mpv holds a frame for us
  bool m_bRedrawPosted = false;
  bool m_bPendingFresh = false;  // ... that is a new picture, not a redraw
  int64_t m_nTargetUs = 0;       // its display time on mpv's clock, 0 for none
  int64_t m_nPresentCostUs = 0;  // how long drawing a frame takes, smoothed
  uint64_t m_nFrameSerial = 0;   // of the picture in m_frame
  uint64_t m_nPaintedSerial = 0; // the last picture paintEvent put on the screen
  int64_t m_nPresented = 0;
  int64_t m_nDropped = 0;        // ours; mpv's own drops are added when asked
  int64_t m_nMpvDropsBefore = 0; // mpv's drops under video outputs that are gone
  int64_t m_nTimed = 0;
  double m_dErrorSumMs = 0.0, m_dErrorMaxMs = 0.0;

  std::map<int, int32_t> m_properties;
};
