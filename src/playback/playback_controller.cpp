/*
 * Drives the player and its timer and keeps m_nCurrent in step with the film's position. Sync
 * reads that position and walks the caption list from the last known index, so it relies on
 * captions ordered by time. Stop, Reset, seeks and jumps set m_bStale, which makes the next Sync
 * that lands in a caption report SYNC_ENTERED even if the index is the same.
 */
#include "playback/playback_controller.h"

#include "captions/caption_data.h"

#include <algorithm>

bool CPlaybackController::Attach(CTimerOwner* owner, CMediaPlayer* player, const tv::CCaptionData* captions) {
  if (!owner || !player || !captions) return false;
  m_pOwner = owner;
  m_pPlayer = player;
  m_pCaptions = captions;
  m_bReady = true;
  return true;
}

// Callers test m_bReady first, because m_pCaptions is null before Attach.
int32_t CPlaybackController::CaptionCount() const { return m_pCaptions->GetCaptionCount(); }

void CPlaybackController::Play() {
  if (!m_bReady || m_pPlayer->GetPlayState() == PLAYSTATE_PLAYING) return;
  m_pOwner->KillTimer(TIMER_PLAYBACK);
  m_pOwner->SetTimer(TIMER_PLAYBACK, TIMER_PLAYBACK_MS);
  m_pPlayer->Play();
}

void CPlaybackController::Pause() {
  if (!m_bReady || m_pPlayer->GetPlayState() != PLAYSTATE_PLAYING) return;
  m_pOwner->KillTimer(TIMER_PLAYBACK);
  m_pPlayer->Pause();
}

void CPlaybackController::Stop(bool rewind) {
  if (!m_bReady) return;
  // With rewind the call goes on even when stopped, so the position still returns to 0.
  if (!rewind && m_pPlayer->GetPlayState() == PLAYSTATE_STOPPED) return;
  m_pOwner->KillTimer(TIMER_PLAYBACK);
  m_pPlayer->Stop();
  if (rewind) m_pPlayer->SetCurrentPosition(0.0);
  m_bStale = true;
  m_nCurrent = -1;
}

double CPlaybackController::GetPosition() const { return m_bReady ? m_pPlayer->GetCurrentPosition() : 0.0; }

int32_t CPlaybackController::GetPlayState() const {
  return m_bReady ? m_pPlayer->GetPlayState() : PLAYSTATE_STOPPED;
}

void CPlaybackController::Reset() {
  if (!m_bReady) return;
  m_pOwner->KillTimer(TIMER_PLAYBACK);
  m_bStale = true;
  m_nCurrent = -1;
}

void CPlaybackController::SeekTo(double t) {
  // A time that is no number is as unusable as a negative one.
  if (!m_bReady || !(t >= 0.0)) return;
  m_pPlayer->SetCurrentPosition(t);
  const int32_t i = m_pCaptions->FindCaptionAt(t);
  m_nCurrent = i < 0 ? -1 : i;
  Sync();  // corrects m_nCurrent when t lies past the caption that has started last
  // Sync may have cleared the flag, and its result is dropped here; setting it last lets the next
  // Sync report the caption.
  m_bStale = true;
}

int CPlaybackController::TestCaption(int32_t i, double t) const {
  if (!m_bReady || i < 0 || i >= CaptionCount()) return -1;
  const tv::CaptionUnit& c = m_pCaptions->GetCaption(i);
  if (t < c.Start) return -1;
  if (t > c.End) return 1;
  return 0;
}

// The walk ends at the first caption on the far side of t. With captions 1-2, 3-4 and 5-6,
// m_nCurrent 0 and t = 4.5, caption 1 gives 1 and caption 2 gives -1: SYNC_BETWEEN. m_nCurrent
// stays 0, so during a gap it does not name a caption that holds t.
int CPlaybackController::Sync() {
  if (!m_bReady) return SYNC_UNCHANGED;
  const int32_t count = CaptionCount();
  if (count == 0) return SYNC_BETWEEN;
  const double t = m_pPlayer->GetCurrentPosition();
  // A current index left from a longer caption list (the captions were reloaded without
  // a stop) counts as none.
  if (m_nCurrent >= count) m_nCurrent = -1;
  const int32_t c = m_nCurrent;

  int r;
  if (c < 0) {
    r = TestCaption(0, t);
    if (r == 0) m_nCurrent = 0;
  } else {
    // Captions 0-2 and 2-4 both hold t = 2; testing the current one first keeps the film where it
    // is.
    r = TestCaption(c, t);
  }
  if (r < 0) {
    m_bStale = true;
    for (int32_t i = c - 1; i >= 0; --i) {
      r = TestCaption(i, t);
      if (r == 0) {
        m_nCurrent = i;
        m_bStale = false;
        return SYNC_ENTERED;
      }
      if (r > 0) return SYNC_BETWEEN;
    }
    return SYNC_BETWEEN;
  }
  if (r > 0) {
    m_bStale = true;
    for (int32_t i = c + 1; i < count; ++i) {
      r = TestCaption(i, t);
      if (r == 0) {
        m_nCurrent = i;
        m_bStale = false;
        return SYNC_ENTERED;
      }
      if (r < 0) return SYNC_BETWEEN;
    }
    return SYNC_BETWEEN;
  }
  if (m_bStale) {
    m_bStale = false;
    return SYNC_ENTERED;
  }
  return SYNC_UNCHANGED;
}

void CPlaybackController::MoveTo(int32_t i) {
  m_nCurrent = i;
  m_pPlayer->SetCurrentPosition(m_pCaptions->GetCaption(i).Start);
  m_bStale = true;
}

bool CPlaybackController::PreviousCaption() {
  if (!m_bReady || m_nCurrent <= 0) return false;
  // After a reload the index may lie past the list; step back from its end then.
  const int32_t i = std::min(m_nCurrent, CaptionCount()) - 1;
  // Index 9 with 4 captions left gives min(9, 4) - 1 = 3, the last one; an emptied list gives -1.
  if (i < 0) return false;
  MoveTo(i);
  return true;
}

bool CPlaybackController::NextCaption() {
  // From -1 this moves to caption 0, while an empty list is refused because -1 >= -1.
  if (!m_bReady || m_nCurrent >= CaptionCount() - 1) return false;
  MoveTo(m_nCurrent + 1);
  return true;
}

bool CPlaybackController::GoToCaption(int32_t i) {
  if (!m_bReady || i < 0 || i >= CaptionCount()) return false;
  MoveTo(i);
  return true;
}
