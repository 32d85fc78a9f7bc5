#include "playback/mpv_media_player.h"

#include "platform/drives.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Replies to observed properties, by their userdata.
enum : uint64_t { OBS_EOF = 1, OBS_DWIDTH, OBS_DHEIGHT, OBS_WIDTH, OBS_HEIGHT };

constexpr int LOAD_TIMEOUT_MS = 10000;  // a film on a disc that spins up; never longer
constexpr int UNLOAD_TIMEOUT_MS = 3000;

int16_t ShiftOf(Qt::KeyboardModifiers m) {
  int16_t s = 0;
  if (m & Qt::ShiftModifier) s |= PLAYER_SHIFT_SHIFT;
  if (m & Qt::ControlModifier) s |= PLAYER_SHIFT_CONTROL;
  if (m & Qt::AltModifier) s |= PLAYER_SHIFT_ALT;
  return s;
}

int16_t ButtonsOf(Qt::MouseButtons b) {
  int16_t r = 0;
  if (b & Qt::LeftButton) r |= PLAYER_BUTTON_LEFT;
  if (b & Qt::RightButton) r |= PLAYER_BUTTON_RIGHT;
  if (b & Qt::MiddleButton) r |= PLAYER_BUTTON_MIDDLE;
  return r;
}

void* GlProcAddress(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

void CMpvMediaPlayer::FreeDeleter::operator()(void* p) const { std::free(p); }

CMpvMediaPlayer::CMpvMediaPlayer(QWidget* parent) : CMpvMediaPlayer(PlaybackSettings::Load(), parent) {}

CMpvMediaPlayer::CMpvMediaPlayer(const PlaybackSettings& settings, QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_presentTimer.setSingleShot(true);
  m_presentTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_presentTimer, &QTimer::timeout, this, [this] { PresentFrame(); });
  m_settings = settings;
  m_renderer = settings.renderer;
}

bool CMpvMediaPlayer::EnsureMpv() {
  // Made with the first film, so that libmpv is opened only then (mpv_library.h).
  if (!m_bMpvTried) {
    m_bMpvTried = true;
    Init(m_settings);
  }
  return m_mpv != nullptr;
}

void CMpvMediaPlayer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The renderer is chosen when the film area is first shown, not at start: asking for
  // an OpenGL context loads the GL driver (on a machine without a GPU, Mesa's rasteriser
  // and LLVM: tens of megabytes and a good part of the start-up) even for a learner who
  // never opens the film.
  if (m_bRendererChosen) return;
  m_bRendererChosen = true;
  const bool gl = (m_renderer == RendererChoice::Auto && HardwareOpenGl()) ||
                  (m_renderer == RendererChoice::OpenGl && OpenGlAvailable());
  if (gl && EnsureMpv()) {
    m_glView = new CMpvGlView(this, this);
    m_glView->setGeometry(rect());
    m_glView->show();
  }
}

namespace {

struct GlProbe {
  bool available = false;
  bool hardware = false;
};

// Whether graphics hardware could draw OpenGL here at all: a display platform and a
// kernel graphics device (DRM, or NVIDIA's own). Without one the only GL is a
// rasteriser on the processor, which "auto" passes over, so there is nothing to probe.
bool HardwareGlPossible() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  std::error_code ec;
  for (const char* node : {"/dev/dri/renderD128", "/dev/nvidia0"})
    if (std::filesystem::exists(node, ec)) return true;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return false;
}

const GlProbe& ProbeOpenGl() {
  static const GlProbe probe = [] {
    GlProbe p;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return p;
    QOpenGLContext context;
    if (!context.create()) return p;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return p;
    p.available = true;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = QString::fromLatin1(name ? name : "").toLower();
    p.hardware = !renderer.isEmpty() && !renderer.contains(QLatin1String("llvmpipe")) &&
                 !renderer.contains(QLatin1String("softpipe")) &&
                 !renderer.contains(QLatin1String("swrast")) &&
                 !renderer.contains(QLatin1String("software rasterizer"));
    context.doneCurrent();
    return p;
  }();
  return probe;
}

}  // namespace

bool CMpvMediaPlayer::OpenGlAvailable() { return ProbeOpenGl().available; }

bool CMpvMediaPlayer::HardwareOpenGl() { return HardwareGlPossible() && ProbeOpenGl().hardware; }

void CMpvMediaPlayer::Init(const PlaybackSettings& settings) {
  m_mpv = mpv_create();
  if (!m_mpv) return;
  const std::string ao = MpvAudioOutput(settings.audio);
  const std::pair<const char*, const char*> options[] = {
      {"config", "no"}, {"terminal", "no"}, {"msg-level", "all=no"},
      {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"}, {"osc", "no"},
      {"load-scripts", "no"}, {"load-stats-overlay", "no"}, {"load-osd-console", "no"},
      {"load-auto-profiles", "no"}, {"ytdl", "no"}, {"sub-auto", "no"}, {"audio-display", "no"},
      {"vo", "libmpv"}, {"ao", ao.c_str()}, {"hwdec", "no"}, {"gpu-hwdec-interop", "no"},
      // Opened films wait for play; at the end the film stays open, so it can be
      // rewound, and mpv pauses there by itself.
      {"idle", "yes"}, {"pause", "yes"}, {"keep-open", "yes"},
      // Seeks land on the asked frame: the demuxer starts one group of pictures early
      // (these films have 18-frame groups) and decoding runs up to the time.
      {"hr-seek", "yes"}, {"hr-seek-demuxer-offset", "1.0"},
      // We render at the coded size and apply the pixel aspect when painting, so the
      // renderer only converts colours: libswscale's fast path does that for a third of
      // the CPU the default (zimg) takes, with no visible difference at 1:1.
      {"keepaspect", "no"}, {"sws-allow-zimg", "no"}, {"sws-fast", "yes"},
      {"sws-scaler", "fast-bilinear"},
  };
  for (const auto& [name, value] : options) mpv_set_option_string(m_mpv, name, value);
  if (mpv_initialize(m_mpv) < 0) {
    mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
    return;
  }
  mpv_observe_property(m_mpv, OBS_EOF, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(m_mpv, OBS_DWIDTH, "dwidth", MPV_FORMAT_INT64);
  mpv_observe_property(m_mpv, OBS_DHEIGHT, "dheight", MPV_FORMAT_INT64);
  mpv_observe_property(m_mpv, OBS_WIDTH, "width", MPV_FORMAT_INT64);
  mpv_observe_property(m_mpv, OBS_HEIGHT, "height", MPV_FORMAT_INT64);

  if (!CreateSoftwareRenderer()) {
    mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
    return;
  }
  mpv_set_wakeup_callback(m_mpv, &CMpvMediaPlayer::OnMpvWakeup, this);
}

CMpvMediaPlayer::~CMpvMediaPlayer() {
  if (m_glView) {
    // The GL renderer goes while its context is still there; the view then goes
    // without calling back.
    if (m_bGlRender) {
      m_glView->makeCurrent();
      FreeRenderer();
      m_glView->doneCurrent();
    }
    delete m_glView;
    m_glView = nullptr;
  }
  FreeRenderer();
  if (m_mpv) {
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_terminate_destroy(m_mpv);
  }
}

// --- calls from mpv's threads: only post to our thread ---------------------------------

void CMpvMediaPlayer::OnMpvWakeup(void* self) {
  auto* p = static_cast<CMpvMediaPlayer*>(self);
  if (!p->m_bWakeupPosted.exchange(true))
    QMetaObject::invokeMethod(p, [p] { p->DrainMpvEvents(); }, Qt::QueuedConnection);
}

void CMpvMediaPlayer::OnRenderUpdate(void* self) {
  auto* p = static_cast<CMpvMediaPlayer*>(self);
  if (!p->m_bRenderPosted.exchange(true))
    QMetaObject::invokeMethod(p, [p] { p->OnFrameReady(); }, Qt::QueuedConnection);
}

// --- mpv's events, on our thread ---------------------------------------------------------

void CMpvMediaPlayer::DrainMpvEvents() {
  m_bWakeupPosted = false;
  if (!m_mpv) return;
  for (;;) {
    mpv_event* e = mpv_wait_event(m_mpv, 0);
    if (e->event_id == MPV_EVENT_NONE) break;
    HandleMpvEvent(*e);
  }
}

void CMpvMediaPlayer::HandleMpvEvent(const mpv_event& e) {
  switch (e.event_id) {
    case MPV_EVENT_FILE_LOADED:
      if (m_bOpening) m_nLoadResult = 1;
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(e.data);
      if (m_bOpening) {
        // The film being opened failed (missing, not a film); the end of the one it
        // replaces is only a stop.
        if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF)
          m_nLoadResult = -1;
        break;
      }
      if (m_bLoaded) {
        // The stream broke off (damaged file, disc taken out): the film is gone.
        m_bLoaded = false;
        m_bSeekPending = false;
        m_dDuration = 0.0;
        m_dLastPosition = 0.0;
        SetPlayState(PLAYSTATE_STOPPED);
      }
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      m_bSeekPending = false;
      break;
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* prop = static_cast<const mpv_event_property*>(e.data);
      if (e.reply_userdata == OBS_EOF) {
        const bool eof = prop->format == MPV_FORMAT_FLAG && *static_cast<int*>(prop->data) != 0;
        if (!eof)
          m_bEof = false;
        else
          OnEndReached();
      } else if (prop->format == MPV_FORMAT_INT64) {
        const int v = static_cast<int>(std::clamp<int64_t>(*static_cast<int64_t*>(prop->data), 0, 16384));
        switch (e.reply_userdata) {
          case OBS_DWIDTH: m_nDisplayWidth = v; break;
          case OBS_DHEIGHT: m_nDisplayHeight = v; break;
          case OBS_WIDTH: m_nVideoWidth = v; break;
          case OBS_HEIGHT: m_nVideoHeight = v; break;
        }
        if (e.reply_userdata == OBS_WIDTH || e.reply_userdata == OBS_HEIGHT)
          RedrawLater();
        else
          update();  // the picture's place follows the display aspect
      }
      break;
    }
    default:
      break;
  }
}

// --- renderers -----------------------------------------------------------------------------

bool CMpvMediaPlayer::CreateSoftwareRenderer() {
  char api[] = MPV_RENDER_API_TYPE_SW;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
    m_render = nullptr;
    return false;
  }
  m_bGlRender = false;
  // We render at the coded size and apply the pixel aspect when painting.
  mpv_set_property_string(m_mpv, "keepaspect", "no");
  mpv_render_context_set_update_callback(m_render, &CMpvMediaPlayer::OnRenderUpdate, this);
  return true;
}

// Needs the GL view's context current.
bool CMpvMediaPlayer::CreateGlRenderer() {
  char api[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_opengl_init_params init{&GlProcAddress, nullptr};
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
    m_render = nullptr;
    return false;
  }
  m_bGlRender = true;
  // mpv draws at the film area's size: it keeps the display aspect and letterboxes.
  mpv_set_property_string(m_mpv, "keepaspect", "yes");
  mpv_render_context_set_update_callback(m_render, &CMpvMediaPlayer::OnRenderUpdate, this);
  return true;
}

// A GL renderer needs its context current.
void CMpvMediaPlayer::FreeRenderer() {
  if (!m_render) return;
  mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
  mpv_render_context_free(m_render);
  m_render = nullptr;
  m_bGlRender = false;
}

void CMpvMediaPlayer::SwitchRenderer(bool gl) {
  if (!m_mpv || (m_render && m_bGlRender == gl)) return;
  // Freeing the renderer under a playing video track counts in mpv as the video
  // output failing, which ends a film without sound. Taking the track off first is an
  // ordinary track change; putting it back starts a new video output on the new
  // renderer. mpv's own seek back after that lands on a key frame (seen: 1.5 s became
  // 2.0 s), so we seek back exactly ourselves.
  int64_t vid = 0;
  const bool video = m_bLoaded && mpv_get_property(m_mpv, "vid", MPV_FORMAT_INT64, &vid) >= 0 && vid > 0;
  const double position = video ? GetCurrentPosition() : 0.0;
  if (video) {
    // A new video output counts its drops afresh.
    m_nMpvDropsBefore = FramesDropped() - m_nDropped;
    mpv_set_property_string(m_mpv, "vid", "no");
  }
  FreeRenderer();
  m_presentTimer.stop();
  m_bFramePending = false;
  m_bGlFrameNew = false;
  m_bGlDrawnUnswapped = false;
  m_frame = QImage();
  m_pixels.reset();
  const bool made = gl ? CreateGlRenderer() : CreateSoftwareRenderer();
  if (!made && gl) {
    // A context mpv cannot use: stay with software and let the widget paint.
    CreateSoftwareRenderer();
    QMetaObject::invokeMethod(this, [this] { if (m_glView) m_glView->hide(); }, Qt::QueuedConnection);
  }
  if (video) {
    mpv_set_property(m_mpv, "vid", MPV_FORMAT_INT64, &vid);
    const bool eof = m_bEof;
    SetCurrentPosition(position);
    m_bEof = eof;  // still at the end if it was: Play starts again from the beginning
  }
  update();
}

void CMpvMediaPlayer::OnGlContextReady() { SwitchRenderer(true); }

void CMpvMediaPlayer::OnGlContextGone() { SwitchRenderer(false); }

namespace {

// Renders without waiting inside mpv for the frame's display time: we wait ourselves,
// on a timer, so the window's thread stays free meanwhile.
int g_noBlock = 0;

}  // namespace

void CMpvMediaPlayer::OnGlPaint(unsigned fbo, int w, int h) {
  if (!m_bGlRender || !m_bLoaded || !m_render) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  mpv_opengl_fbo target{static_cast<int>(fbo), w, h, 0};
  int flip = 1;  // Qt's framebuffers have their origin at the bottom
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                               {MPV_RENDER_PARAM_FLIP_Y, &flip},
                               {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &g_noBlock},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  const bool taken = NoteFrame();  // this render takes mpv's frame
  if (mpv_render_context_render(m_render, params) < 0 || !taken) return;
  // Also when Qt paints for its own reasons (an expose) before the frame's time: the
  // frame is drawn now, a little early, rather than twice.
  m_bFramePending = false;
  m_presentTimer.stop();
  m_bGlFrameNew = m_bPendingFresh;
  m_bGlDrawnUnswapped = true;
  ++m_nFrames;
}

void CMpvMediaPlayer::OnGlSwapped() {
  if (!m_bGlDrawnUnswapped) return;
  m_bGlDrawnUnswapped = false;
  if (m_bGlFrameNew) FramePresented(true);
  m_bGlFrameNew = false;
  if (m_render) mpv_render_context_report_swap(m_render);
}

QImage CMpvMediaPlayer::GrabFrame() {
  if (m_bGlRender && m_glView) return m_glView->grabFramebuffer();
  return m_frame.copy();
}

int64_t CMpvMediaPlayer::FramesDropped() const {
  int64_t mpv = 0;
  if (m_mpv && m_bLoaded) {
    int64_t n = 0;
    // Frames the video output skipped (late) and frames the decoder skipped.
    if (mpv_get_property(m_mpv, "frame-drop-count", MPV_FORMAT_INT64, &n) >= 0) mpv += n;
    if (mpv_get_property(m_mpv, "decoder-frame-drop-count", MPV_FORMAT_INT64, &n) >= 0) mpv += n;
  }
  return m_nDropped + m_nMpvDropsBefore + mpv;
}

// --- frames --------------------------------------------------------------------------------

// mpv has handed over a frame: it waits for its display time, then goes to the screen.
void CMpvMediaPlayer::OnFrameReady() {
  m_bRenderPosted = false;
  if (!NoteFrame()) return;
  // mpv hands frames over up to its video-timing-offset (50 ms) early; never hold one
  // longer than that, whatever the clock says. Drawing starts as long before the display
  // time as drawing takes, so that the frame reaches the screen at that time.
  const int64_t waitUs =
      m_nTargetUs > 0 ? std::min<int64_t>(m_nTargetUs - m_nPresentCostUs - mpv_get_time_us(m_mpv), 100000) : 0;
  if (waitUs >= 1000) {
    m_presentTimer.start(static_cast<int>(waitUs / 1000));
    return;
  }
  PresentFrame();
}

// Whether mpv holds a frame for us; one not noted yet is noted now, also before our
// posted call for it comes: every render takes it, whoever calls it.
bool CMpvMediaPlayer::NoteFrame() {
  if (!m_render) return false;
  if (!(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) return m_bFramePending;
  mpv_render_frame_info info{};
  mpv_render_context_get_info(m_render, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info});
  m_bFramePending = true;
  m_bPendingFresh = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) && !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
  m_nTargetUs = info.target_time;
  return true;
}

void CMpvMediaPlayer::PresentFrame() {
  m_presentTimer.stop();
  if (!m_bFramePending || !m_render) return;
  const bool fresh = m_bPendingFresh;
  const int64_t start = mpv_get_time_us(m_mpv);
  if (m_bGlRender)
    PresentGlFrame(fresh);
  else
    PresentSoftwareFrame(fresh);
  if (fresh) {
    // What drawing a frame takes, smoothed; a stall (a first frame, a busy moment)
    // counts for little.
    const int64_t cost = std::clamp<int64_t>(mpv_get_time_us(m_mpv) - start, 0, 20000);
    m_nPresentCostUs += (cost - m_nPresentCostUs) / 8;
  }
}

// Counts a new frame that reached the screen, and how far from its display time it came
// while playing (early or late).
void CMpvMediaPlayer::FramePresented(bool fresh) {
  if (!fresh) return;
  ++m_nPresented;
  if (m_nTargetUs <= 0 || m_nPlayState != PLAYSTATE_PLAYING) return;
  const double error = std::abs(static_cast<double>(mpv_get_time_us(m_mpv) - m_nTargetUs)) / 1000.0;
  ++m_nTimed;
  m_dErrorSumMs += error;
  m_dErrorMaxMs = std::max(m_dErrorMaxMs, error);
}

void CMpvMediaPlayer::PresentGlFrame(bool fresh) {
  // Painted now, not at Qt's next paint: the view draws and the window is flushed (the
  // swap reported through OnGlSwapped) before repaint returns.
  if (m_glView->isVisible()) {
    m_glView->repaint();
    // Now and then (seen as a film starts) Qt does not paint the view at once; its next
    // paint, a few milliseconds on, takes the frame.
    if (m_bFramePending) {
      m_glView->update();
      return;
    }
  }
  // Hidden: draw it unseen, so that mpv does not wait for it.
  if (m_bFramePending) m_glView->PaintNow();
  if (m_bGlDrawnUnswapped) {
    m_bGlDrawnUnswapped = false;
    m_bGlFrameNew = false;
    if (fresh) ++m_nDropped;
    mpv_render_context_report_swap(m_render);
  }
}

// Where the picture goes in the film area: as large as fits, with the film's display
// aspect, centred.
QRect CMpvMediaPlayer::PictureRect() const {
  const double aspect = (m_nDisplayWidth > 0 && m_nDisplayHeight > 0) ? double(m_nDisplayWidth) / m_nDisplayHeight
                        : (m_nVideoWidth > 0 && m_nVideoHeight > 0)   ? double(m_nVideoWidth) / m_nVideoHeight
                                                                      : double(std::max(1, width())) / std::max(1, height());
  int w = width(), h = static_cast<int>(std::lround(width() / aspect));
  if (h > height()) {
    h = height();
    w = static_cast<int>(std::lround(height() * aspect));
  }
  return QRect((width() - w) / 2, (height() - h) / 2, std::max(1, w), std::max(1, h));
}

// Renders what mpv has (its pending frame, else the last one again) into m_frame, at the
// film's coded size: mpv only converts the colours, and the paint scales.
bool CMpvMediaPlayer::RenderSoftware() {
  // No property is asked for here: mpv's core can be waiting for its video output,
  // which waits for this very frame (up to 200 ms, then drops it). The sizes come as
  // observed properties; a frame made before they do is made again when they come.
  const int w = m_nVideoWidth > 0 ? m_nVideoWidth : std::max(16, width());
  const int h = m_nVideoHeight > 0 ? m_nVideoHeight : std::max(16, height());
  if (m_frame.width() != w || m_frame.height() != h) {
    // Stride and start on 64 bytes, which mpv's converters need for their fast paths.
    m_nStride = (static_cast<size_t>(w) * 4 + 63) / 64 * 64;
    m_pixels.reset(static_cast<unsigned char*>(std::aligned_alloc(64, m_nStride * h)));
    if (!m_pixels) {
      m_frame = QImage();
      return false;
    }
    std::memset(m_pixels.get(), 0, m_nStride * h);
    m_frame = QImage(m_pixels.get(), w, h, static_cast<qsizetype>(m_nStride), QImage::Format_RGB32);
  }
  int size[2] = {w, h};
  char format[] = "bgr0";  // the byte order of QImage::Format_RGB32 on little-endian machines
  mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                               {MPV_RENDER_PARAM_SW_FORMAT, format},
                               {MPV_RENDER_PARAM_SW_STRIDE, &m_nStride},
                               {MPV_RENDER_PARAM_SW_POINTER, m_pixels.get()},
                               {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &g_noBlock},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  return mpv_render_context_render(m_render, params) >= 0;
}

void CMpvMediaPlayer::PresentSoftwareFrame(bool fresh) {
  m_bFramePending = false;
  const bool drawn = RenderSoftware();
  if (!drawn) {
    // No memory for the picture: let mpv's frame go all the same.
    int skip = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &g_noBlock},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(m_render, params);
  }
  if (drawn) {
    ++m_nFrames;
    ++m_nFrameSerial;
  }
  // Painted and flushed now, not at Qt's next paint; only the picture's place, the
  // bars beside it do not change.
  if (drawn && isVisible()) repaint(PictureRect());
  if (fresh) {
    if (drawn && m_nPaintedSerial == m_nFrameSerial)
      FramePresented(true);
    else
      ++m_nDropped;
  }
  mpv_render_context_report_swap(m_render);
}

void CMpvMediaPlayer::resizeEvent(QResizeEvent*) {
  if (m_glView) m_glView->setGeometry(rect());
}

// A halted film's picture made before the film's size was known is made again at that
// size (a playing film's next frame would do so anyway). Posted: mpv's events are being
// handled.
void CMpvMediaPlayer::RedrawLater() {
  if (m_bGlRender || m_bRedrawPosted) return;
  m_bRedrawPosted = true;
  QMetaObject::invokeMethod(this, [this] {
    m_bRedrawPosted = false;
    // A frame on its way is made at the right size anyway.
    if (m_bGlRender || !m_bLoaded || m_frame.isNull() || NoteFrame()) return;
    if (m_frame.size() != QSize(m_nVideoWidth, m_nVideoHeight) && RenderSoftware()) update();
  }, Qt::QueuedConnection);
}

namespace {

// Scales src (RGB32) into the rows and columns of target that lie in clip, in an image
// of 32-bit pixels at dst with bytesPerLine stride: each pixel from its nearest source
// pixel, each source row worked out once and copied to the further rows it covers.
// Alpha is set, so the picture is opaque also in a store with an alpha channel.
void ScaleNearest(const QImage& src, uchar* dst, qsizetype stride, const QRect& target, const QRect& clip) {
  const QRect area = target & clip;
  if (area.isEmpty()) return;
  const int64_t sw = src.width(), sh = src.height(), tw = target.width(), th = target.height();
  std::vector<int> columns(static_cast<size_t>(area.width()));
  for (int x = area.left(); x <= area.right(); ++x)
    columns[size_t(x - area.left())] = static_cast<int>((int64_t(x - target.left()) * 2 + 1) * sw / (2 * tw));
  int previous = -1;
  const quint32* previousRow = nullptr;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* out = reinterpret_cast<quint32*>(dst + y * stride) + area.left();
    const int sy = static_cast<int>((int64_t(y - target.top()) * 2 + 1) * sh / (2 * th));
    if (sy == previous) {
      std::memcpy(out, previousRow, columns.size() * sizeof(quint32));
      continue;
    }
    const auto* in = reinterpret_cast<const quint32*>(src.constScanLine(sy));
    for (size_t i = 0; i < columns.size(); ++i) out[i] = in[columns[i]] | 0xFF000000u;
    previous = sy;
    previousRow = out;
  }
}

}  // namespace

void CMpvMediaPlayer::paintEvent(QPaintEvent* event) {
  const bool picture = !m_frame.isNull() && m_bLoaded && !m_bGlRender;
  const QRect place = picture ? PictureRect() : QRect();
  {
    // The bars beside the picture (or all of the area), where the paint reaches them.
    QPainter painter(this);
    for (const QRect& r : event->region() - QRegion(place)) painter.fillRect(r, Qt::black);
    if (!picture || !event->region().intersects(place)) return;
    // Each pixel from its nearest film pixel, the cheapest of the ways measured (see
    // docs/playback.md): a filtering scaler costs a full-screen film more than mpv's
    // whole decoding. Our own loop takes a third of what Qt's fast transform does, and
    // it writes straight into the window's backing store where Qt paints into one (not
    // when rendering into a picture, nor at a device pixel ratio): a copy of a
    // full-screen picture would cost as much again.
    QPoint offset;
    QPaintDevice* device = redirected(&offset);
    auto* store = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const QTransform toStore = painter.deviceTransform();
    if (store && store->depth() == 32 && store->devicePixelRatio() == 1.0 && devicePixelRatioF() == 1.0 &&
        toStore.type() <= QTransform::TxTranslate) {
      const QPoint shift(qRound(toStore.dx()), qRound(toStore.dy()));
      painter.end();
      uchar* bits = store->bits();
      for (const QRect& r : event->region())
        ScaleNearest(m_frame, bits, store->bytesPerLine(), place.translated(shift), r.translated(shift) & store->rect());
    } else {
      painter.drawImage(place, m_frame);
    }
  }
  m_nPaintedSerial = m_nFrameSerial;
}

// --- mouse ---------------------------------------------------------------------------------

void CMpvMediaPlayer::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  QueueEvent({PendingEvent::DblClick, ButtonsOf(event->button()), ShiftOf(event->modifiers()), p.x(), p.y()});
}

void CMpvMediaPlayer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  QueueEvent({PendingEvent::MouseMove, ButtonsOf(event->buttons()), ShiftOf(event->modifiers()), p.x(), p.y()});
}

// --- events to the sink --------------------------------------------------------------------

void CMpvMediaPlayer::QueueEvent(PendingEvent event) {
  m_events.push_back(event);
  if (!m_bDeliveryPosted) {
    m_bDeliveryPosted = true;
    QMetaObject::invokeMethod(this, [this] { DeliverEvents(); }, Qt::QueuedConnection);
  }
}

void CMpvMediaPlayer::DeliverEvents() {
  m_bDeliveryPosted = false;
  // One at a time off the front: a handler may call us (queueing more) or run a nested
  // message loop that delivers the rest; either way the order holds.
  while (!m_events.empty()) {
    const PendingEvent e = m_events.front();
    m_events.pop_front();
    if (!m_sink) continue;
    switch (e.kind) {
      case PendingEvent::DblClick:
        m_sink->OnPlayerDblClick(static_cast<int16_t>(e.a), static_cast<int16_t>(e.b), e.c, e.d);
        break;
      case PendingEvent::MouseMove:
        m_sink->OnPlayerMouseMove(static_cast<int16_t>(e.a), static_cast<int16_t>(e.b), e.c, e.d);
        break;
      case PendingEvent::EndOfStream:
        m_sink->OnPlayerEndOfStream(e.a);
        break;
      case PendingEvent::PlayStateChange:
        m_sink->OnPlayerPlayStateChange(e.a, e.b);
        break;
    }
  }
}

bool CMpvMediaPlayer::AtEndOfFilm() const {
  int eof = 0;
  return m_bLoaded && mpv_get_property(m_mpv, "eof-reached", MPV_FORMAT_FLAG, &eof) >= 0 && eof;
}

// mpv reports the end. Only a playing film ends by itself: one halted at the end (moved
// there by a seek, or paused just as it got there) ends when it is played, see Play.
void CMpvMediaPlayer::OnEndReached() {
  if (m_bLoaded && !m_bOpening && !m_bSeekPending && !m_bEof && m_nPlayState == PLAYSTATE_PLAYING) EndFilm();
}

void CMpvMediaPlayer::EndFilm() {
  m_bEof = true;
  SetPlayState(PLAYSTATE_STOPPED);
  QueueEvent({PendingEvent::EndOfStream, 0});
}

void CMpvMediaPlayer::SetPlayState(int32_t state) {
  if (state == m_nPlayState) return;
  const int32_t old = m_nPlayState;
  m_nPlayState = state;
  QueueEvent({PendingEvent::PlayStateChange, old, state});
}

// --- the operations ------------------------------------------------------------------------

bool CMpvMediaPlayer::SetPause(bool pause) {
  int flag = pause ? 1 : 0;
  return mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag) >= 0;
}

bool CMpvMediaPlayer::WaitForLoad(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (m_nLoadResult == 0) {
    const double left = (timeoutMs - clock.elapsed()) / 1000.0;
    if (left <= 0) return false;
    mpv_event* e = mpv_wait_event(m_mpv, left);
    if (e->event_id != MPV_EVENT_NONE) HandleMpvEvent(*e);
  }
  return m_nLoadResult > 0;
}

void CMpvMediaPlayer::Unload() {
  if (!m_mpv) return;
  const char* stop[] = {"stop", nullptr};
  mpv_command(m_mpv, stop);
  // Let the old film's end go by before the next one starts.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < UNLOAD_TIMEOUT_MS) {
    mpv_event* e = mpv_wait_event(m_mpv, 0.05);
    if (e->event_id == MPV_EVENT_IDLE) break;
    if (e->event_id == MPV_EVENT_NONE) {
      int idle = 0;
      if (mpv_get_property(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle) >= 0 && idle) break;
      continue;
    }
    if (e->event_id != MPV_EVENT_END_FILE) HandleMpvEvent(*e);
  }
  m_bLoaded = false;
  m_bEof = false;
  m_bSeekPending = false;
  m_dDuration = 0.0;
  m_dLastPosition = 0.0;
  m_frame = QImage();
  m_pixels.reset();
  m_nFrames = 0;
  m_nPresented = m_nDropped = m_nMpvDropsBefore = m_nTimed = 0;
  m_dErrorSumMs = m_dErrorMaxMs = 0.0;
  m_nVideoWidth = m_nVideoHeight = m_nDisplayWidth = m_nDisplayHeight = 0;
  m_presentTimer.stop();
  m_bFramePending = false;
  m_bGlFrameNew = false;
  m_bGlDrawnUnswapped = false;
  if (m_glView) m_glView->update();
}

void CMpvMediaPlayer::SetFileName(const std::string& path) {
  SetPlayState(PLAYSTATE_STOPPED);
  if (path.empty() ? !m_mpv : !EnsureMpv()) return;
  m_bOpening = true;
  Unload();
  const std::string file = tv::ResolvePath(path);
  std::error_code ec;
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
    SetPause(true);
    m_nLoadResult = 0;
    const char* load[] = {"loadfile", file.c_str(), "replace", nullptr};
    if (mpv_command(m_mpv, load) >= 0 && WaitForLoad(LOAD_TIMEOUT_MS)) {
      double d = 0.0;
      int64_t tracks = 0;
      // A file with no video and no audio (text, a picture) is not a film.
      mpv_get_property(m_mpv, "track-list/count", MPV_FORMAT_INT64, &tracks);
      if (tracks > 0) {
        m_bLoaded = true;
        if (mpv_get_property(m_mpv, "duration", MPV_FORMAT_DOUBLE, &d) >= 0 && std::isfinite(d) && d > 0)
          m_dDuration = d;
      }
    }
    if (!m_bLoaded) Unload();
  }
  m_bOpening = false;
  update();
}

double CMpvMediaPlayer::GetCurrentPosition() const {
  if (!m_bLoaded) return 0.0;
  if (m_bSeekPending) return m_dSeekTarget;
  double t = 0.0;
  if (mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0 && std::isfinite(t))
    m_dLastPosition = std::max(0.0, t);
  return m_dLastPosition;
}

void CMpvMediaPlayer::SetCurrentPosition(double seconds) {
  if (!m_bLoaded || !std::isfinite(seconds)) return;
  double t = std::max(0.0, seconds);
  if (m_dDuration > 0) t = std::min(t, m_dDuration);
  const std::string target = std::to_string(t);
  const char* seek[] = {"seek", target.c_str(), "absolute+exact", nullptr};
  if (mpv_command(m_mpv, seek) >= 0) {
    m_bSeekPending = true;
    m_bEof = false;
    m_dSeekTarget = t;
    m_dLastPosition = t;
  }
}

double CMpvMediaPlayer::GetDuration() const { return m_bLoaded ? m_dDuration : 0.0; }

void CMpvMediaPlayer::Play() {
  if (!m_bLoaded || m_nPlayState == PLAYSTATE_PLAYING) return;
  if (m_bEof) {
    // Play after the film has ended starts it again, as a player's play button does.
    SetCurrentPosition(0.0);
  } else if (!m_bSeekPending && AtEndOfFilm()) {
    // Halted at the end without having played there (the slider dragged to its end):
    // nothing is left to play, so the film ends now as if it had.
    SetPlayState(PLAYSTATE_PLAYING);
    EndFilm();
    return;
  }
  if (SetPause(false)) SetPlayState(PLAYSTATE_PLAYING);
}

void CMpvMediaPlayer::Pause() {
  if (!m_bLoaded || m_nPlayState != PLAYSTATE_PLAYING) return;
  if (SetPause(true)) SetPlayState(PLAYSTATE_PAUSED);
}

void CMpvMediaPlayer::Stop() {
  if (!m_bLoaded) return;
  SetPause(true);
  SetPlayState(PLAYSTATE_STOPPED);
}

int32_t CMpvMediaPlayer::GetProperty(int id) const {
  auto it = m_properties.find(id);
  return it == m_properties.end() ? -1 : it->second;
}
