#pragma once
// Plays the film through the media player and follows which caption the film is in.
// While the film plays it runs TIMER_PLAYBACK on its owner; on each tick the owner asks
// Sync whether the film entered a caption (1), stayed in the same one (0) or lies
// between captions (-2). It draws nothing.
//
// Until Attach every operation does nothing (flags false, positions 0, Sync 0).

#include "playback/media_player.h"
#include "playback/timer_owner.h"

#include <cstdint>

namespace tv {
class CCaptionData;
}

constexpr int TIMER_PLAYBACK = 1000;
constexpr int TIMER_PLAYBACK_MS = 300;

// Results of Sync.
constexpr int SYNC_ENTERED = 1;     // show caption m_nCurrent (new, or again after a move)
constexpr int SYNC_UNCHANGED = 0;
constexpr int SYNC_BETWEEN = -2;    // the position lies in no caption

class CPlaybackController {
 public:
  CPlaybackController() = default;

  // False when any argument is missing. None is owned; all outlive the controller's use.
  bool Attach(CTimerOwner* owner, CMediaPlayer* player, const tv::CCaptionData* captions);

  void Play();
  void Pause();
  void Stop(bool rewind);
  double GetPosition() const;
  void SeekTo(double t);
  int Sync();
  // -1 when t lies before caption i, 1 after it, 0 inside (both ends count). An index
  // outside the list gives -1.
  int TestCaption(int32_t i, double t) const;
  bool PreviousCaption();
  bool NextCaption();
  bool GoToCaption(int32_t i);
  int32_t GetPlayState() const;
  void Reset();

  int32_t GetCurrent() const { return m_nCurrent; }
  bool IsStale() const { return m_bStale; }
  bool IsReady() const { return m_bReady; }

 private:
  int32_t CaptionCount() const;
  void MoveTo(int32_t i);

  CTimerOwner* m_pOwner = nullptr;
  CMediaPlayer* m_pPlayer = nullptr;
  const tv::CCaptionData* m_pCaptions = nullptr;
  bool m_bReady = false;
  bool m_bStale = true;
  int32_t m_nCurrent = -1;
};
