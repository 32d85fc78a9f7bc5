#pragma once
// A film player for tests of everything above the player: no decoding, no clock. Time
// moves only when the test calls Advance; events wait in a queue until the test calls
// DeliverEvents (the real player posts them, so a handler never runs inside a call).
// Every call is written to a log the test can read.
//
// Link tv_playback_fake; include "playback/fake_media_player.h".

#include "playback/media_player.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class CFakeMediaPlayer : public CMediaPlayer {
 public:
  // Films SetFileName can open, by the path as given; any other path is missing.
  void AddFilm(const std::string& path, double duration) { m_films[path] = duration; }
  void RemoveFilm(const std::string& path) { m_films.erase(path); }
  bool HasFilm() const override { return m_bLoaded; }

  double GetCurrentPosition() const override;
  void SetCurrentPosition(double seconds) override;
  double GetDuration() const override { return m_bLoaded ? m_dDuration : 0.0; }
  void SetFileName(const std::string& path) override;
  int32_t GetPlayState() const override { return m_nPlayState; }
  void Play() override;
  void Pause() override;
  void Stop() override;
  void SetBoolProperty(int id, bool value) override;
  void SetIntProperty(int id, int32_t value) override;
  void SetEventSink(CMediaPlayerEvents* sink) override { m_sink = sink; }

  // --- driving the fake ---
  // Plays on for dt seconds when playing; at the film's end it stops there and queues
  // PlayStateChange (2 -> 0) and EndOfStream (0).
  void Advance(double dt);
  // Moves the film without a call being logged, as the learner dragging the film's own
  // controls or a test setting up a case would. Needs no film.
  void MoveTo(double seconds) {
    m_dPosition = seconds;
    m_bEnded = false;
  }
  // Makes a state without a call being logged (and without an event).
  void ForcePlayState(int32_t state) { m_nPlayState = state; }
  // Like a disc taken out while playing: the film is gone, the player reports stopped.
  void BreakStream();
  // The film opens without a file: a loaded film of this length at position 0.
  void LoadFilm(double duration);
  void SimulateDblClick(int16_t button, int16_t shift, int32_t x, int32_t y);
  void SimulateMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y);
  // Delivers the queued events in order; returns how many.
  int DeliverEvents();

  // --- reading what happened ---
  bool IsLoaded() const { return m_bLoaded; }
  const std::vector<std::string>& Calls() const { return m_calls; }
  int CallCount(const std::string& name) const;
  void ClearCalls() { m_calls.clear(); }
  size_t PendingEvents() const { return m_events.size(); }
  // The last value given for a property id, -1 when none.
  int32_t GetProperty(int id) const;
  // The ids of the property calls in the order they came.
  const std::vector<int>& PropertyOrder() const { return m_propertyOrder; }

 private:
  struct Event {
    enum Kind { DblClick, MouseMove, EndOfStream, PlayStateChange } kind;
    int32_t a, b, c, d;
  };
  void SetState(int32_t state);
  void End();
  void Log(std::string call) { m_calls.push_back(std::move(call)); }

  std::map<std::string, double> m_films;
  bool m_bLoaded = false;
  double m_dDuration = 0.0;
  double m_dPosition = 0.0;
  bool m_bEnded = false;  // played to the end, nothing moved since
  int32_t m_nPlayState = PLAYSTATE_STOPPED;
  CMediaPlayerEvents* m_sink = nullptr;
  std::deque<Event> m_events;
  std::vector<std::string> m_calls;
  std::map<int, int32_t> m_properties;
  std::vector<int> m_propertyOrder;
};
