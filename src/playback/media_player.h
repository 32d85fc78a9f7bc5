#pragma once
// What the player asks of the film player: a position to read and set, the film's
// length, a file to open, a play state, play/pause/stop, a few settings made once at
// start-up, and four events reported back on the main window's thread.
//
// Positions are seconds. A player that has no film (none opened, the file missing,
// not a film, or the stream broken off) reports PLAYSTATE_STOPPED, position 0 and
// duration 0, and ignores play, pause and seeks.

#include <cstdint>
#include <string>

// Play states as the film screens read them; other values are ignored by callers.
constexpr int32_t PLAYSTATE_STOPPED = 0;
constexpr int32_t PLAYSTATE_PAUSED = 1;
constexpr int32_t PLAYSTATE_PLAYING = 2;

// Mouse buttons and modifier keys of the mouse events.
constexpr int16_t PLAYER_BUTTON_LEFT = 1;
constexpr int16_t PLAYER_BUTTON_RIGHT = 2;
constexpr int16_t PLAYER_BUTTON_MIDDLE = 4;
constexpr int16_t PLAYER_SHIFT_SHIFT = 1;
constexpr int16_t PLAYER_SHIFT_CONTROL = 2;
constexpr int16_t PLAYER_SHIFT_ALT = 4;

// Ids of the settings the main window makes once, in this order, and of the two it
// repeats when the full-screen screens are left.
constexpr int PLAYER_PROP_22 = 22;
constexpr int PLAYER_PROP_23 = 23;
constexpr int PLAYER_PROP_24 = 24;
constexpr int PLAYER_PROP_26 = 26;
constexpr int PLAYER_PROP_32 = 32;
constexpr int PLAYER_PROP_1017 = 1017;
constexpr int PLAYER_PROP_1018 = 1018;
constexpr int PLAYER_PROP_1021 = 1021;
constexpr int PLAYER_PROP_1032 = 1032;

// The receiver of the player's events (the main window). Events arrive one at a time,
// in the order they happened, never from inside a call into the player.
class CMediaPlayerEvents {
 public:
  virtual ~CMediaPlayerEvents() = default;
  virtual void OnPlayerDblClick(int16_t button, int16_t shift, int32_t x, int32_t y) = 0;
  virtual void OnPlayerMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) = 0;
  virtual void OnPlayerEndOfStream(int32_t result) = 0;
  virtual void OnPlayerPlayStateChange(int32_t oldState, int32_t newState) = 0;
};

class CMediaPlayer {
 public:
  virtual ~CMediaPlayer() = default;

  virtual double GetCurrentPosition() const = 0;
  // Seeks exactly; GetCurrentPosition reports the new position at once.
  virtual void SetCurrentPosition(double seconds) = 0;
  virtual double GetDuration() const = 0;
  // Opens a film given in the player's Windows form ("E:\\MPEGAV\\MUSIC01.dat") or
  // as a Linux path. Returns when the film is open (or could not be opened), paused
  // at its start, play state stopped.
  virtual void SetFileName(const std::string& path) = 0;
  // Whether the last SetFileName opened a film (false for a file that is no film).
  virtual bool HasFilm() const { return true; }
  virtual int32_t GetPlayState() const = 0;

  // Starts or resumes at the current position. After the film has ended (EndOfStream
  // reported, nothing moved since) it starts again from the beginning; a film halted at
  // its end without having played there (moved there while paused or stopped) ends at
  // once: PlayStateChange (old, 2), then (2, 0) and EndOfStream (0).
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Halts at the current position; the caller rewinds when it wants to.
  virtual void Stop() = 0;

  // The once-made settings (ids above). A player keeps what it is given; those that
  // do not change its behaviour are only remembered.
  virtual void SetBoolProperty(int id, bool value) = 0;
  virtual void SetIntProperty(int id, int32_t value) = 0;

  // The receiver of the events; nullptr for none. Not owned.
  virtual void SetEventSink(CMediaPlayerEvents* sink) = 0;
};
