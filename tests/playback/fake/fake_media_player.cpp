/*
 * Imitates a film player as a small state machine that tests drive by hand. The player calls log
 * themselves, then change the position and play state; state changes, the film's end and simulated
 * mouse input are queued as events. Advance moves the position, and DeliverEvents passes the queue
 * to the sink in order, so handlers run only there.
 */
#include "playback/fake_media_player.h"

#include <algorithm>
#include <cstdio>

namespace {
// Fixes the log format at three decimals: a seek to 1.5 is logged as "SetCurrentPosition 1.500".
std::string WithNumber(const char* name, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %.3f", name, v);
  return buf;
}
}  // namespace

double CFakeMediaPlayer::GetCurrentPosition() const { return m_dPosition; }

void CFakeMediaPlayer::SetCurrentPosition(double seconds) {
  Log(WithNumber("SetCurrentPosition", seconds));
  // Like the real player: no film, no seek; a film clamps to its length.
  if (!m_bLoaded) return;
  // In a 10-second film, -2 becomes 0 and 12 becomes 10. A length of 0 sets no upper limit.
  double t = std::max(0.0, seconds);
  if (m_dDuration > 0) t = std::min(t, m_dDuration);
  m_dPosition = t;
  // Cleared even by a seek to the very end, so the next Play ends at once and does not start over.
  m_bEnded = false;
}

void CFakeMediaPlayer::SetFileName(const std::string& path) {
  Log("SetFileName " + path);
  SetState(PLAYSTATE_STOPPED);
  auto it = m_films.find(path);
  // An unknown path still unloads the previous film and leaves length and position at 0.
  m_bLoaded = it != m_films.end();
  m_dDuration = m_bLoaded ? it->second : 0.0;
  m_dPosition = 0.0;
  m_bEnded = false;
}

void CFakeMediaPlayer::LoadFilm(double duration) {
  m_bLoaded = true;
  m_dDuration = duration;
  m_dPosition = 0.0;
  m_bEnded = false;
  // Set directly and not through SetState, so no event is queued.
  m_nPlayState = PLAYSTATE_STOPPED;
}

void CFakeMediaPlayer::Play() {
  Log("Play");
  if (!m_bLoaded) return;
  // As the real player: after the end Play starts again; halted at the end without
  // having played there, the film ends at once.
  if (m_bEnded) {
    m_dPosition = 0.0;
    m_bEnded = false;
  } else if (m_nPlayState != PLAYSTATE_PLAYING && m_dDuration > 0 && m_dPosition >= m_dDuration) {
    // Passing through the playing state gives the sink the same sequence as a film that runs out:
    // start, stop, end of stream.
    SetState(PLAYSTATE_PLAYING);
    End();
    return;
  }
  SetState(PLAYSTATE_PLAYING);
}

void CFakeMediaPlayer::Pause() {
  Log("Pause");
  if (m_bLoaded && m_nPlayState == PLAYSTATE_PLAYING) SetState(PLAYSTATE_PAUSED);
}

void CFakeMediaPlayer::Stop() {
  Log("Stop");
  if (m_bLoaded) SetState(PLAYSTATE_STOPPED);
}

void CFakeMediaPlayer::SetBoolProperty(int id, bool value) {
  Log("SetBoolProperty " + std::to_string(id) + (value ? " true" : " false"));
  m_properties[id] = value ? 1 : 0;
  m_propertyOrder.push_back(id);
}

void CFakeMediaPlayer::SetIntProperty(int id, int32_t value) {
  Log("SetIntProperty " + std::to_string(id) + " " + std::to_string(value));
  m_properties[id] = value;
  m_propertyOrder.push_back(id);
}

int32_t CFakeMediaPlayer::GetProperty(int id) const {
  auto it = m_properties.find(id);
  // -1 is also returned if -1 itself was stored.
  return it == m_properties.end() ? -1 : it->second;
}

void CFakeMediaPlayer::Advance(double dt) {
  if (!m_bLoaded || m_nPlayState != PLAYSTATE_PLAYING) return;
  m_dPosition += dt;
  // From 9.5 in a 10-second film, a step of 1 stops at exactly 10. A film of length 0 never ends.
  if (m_dDuration > 0 && m_dPosition >= m_dDuration) {
    m_dPosition = m_dDuration;
    End();
  }
}

void CFakeMediaPlayer::End() {
  m_bEnded = true;
  // Queues the state change ahead of EndOfStream, the order in which the sink receives them.
  SetState(PLAYSTATE_STOPPED);
  m_events.push_back({Event::EndOfStream, 0, 0, 0, 0});
}

void CFakeMediaPlayer::BreakStream() {
  m_bLoaded = false;
  m_bEnded = false;
  m_dDuration = 0.0;
  m_dPosition = 0.0;
  SetState(PLAYSTATE_STOPPED);
}

void CFakeMediaPlayer::SimulateDblClick(int16_t button, int16_t shift, int32_t x, int32_t y) {
  m_events.push_back({Event::DblClick, button, shift, x, y});
}

void CFakeMediaPlayer::SimulateMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
  m_events.push_back({Event::MouseMove, button, shift, x, y});
}

void CFakeMediaPlayer::SetState(int32_t state) {
  if (state == m_nPlayState) return;
  // Must come before the assignment, since the event carries the old state and then the new one.
  m_events.push_back({Event::PlayStateChange, m_nPlayState, state, 0, 0});
  m_nPlayState = state;
}

int CFakeMediaPlayer::DeliverEvents() {
  int n = 0;
  while (!m_events.empty()) {
    // Copied and removed before the sink is called, so a handler may queue more events; those are
    // delivered and counted in this same loop.
    const Event e = m_events.front();
    m_events.pop_front();
    ++n;
    // Without a sink the events are dropped but still counted.
    if (!m_sink) continue;
    switch (e.kind) {
      case Event::DblClick:
        m_sink->OnPlayerDblClick(static_cast<int16_t>(e.a), static_cast<int16_t>(e.b), e.c, e.d);
        break;
      case Event::MouseMove:
        m_sink->OnPlayerMouseMove(static_cast<int16_t>(e.a), static_cast<int16_t>(e.b), e.c, e.d);
        break;
      case Event::EndOfStream:
        m_sink->OnPlayerEndOfStream(e.a);
        break;
      case Event::PlayStateChange:
        m_sink->OnPlayerPlayStateChange(e.a, e.b);
        break;
    }
  }
  return n;
}

int CFakeMediaPlayer::CallCount(const std::string& name) const {
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const std::string& c) {
    // The added space makes the name match as a whole word: "SetFileName" counts "SetFileName
    // a.mpg", while "Set" does not.
    return c == name || c.rfind(name + " ", 0) == 0;
  }));
}
