/*
 * Holds the behaviour screens share: drawing the play state on two buttons, styling texts, setting
 * up toggles and tooltips. The speech handlers here are the defaults for a screen that does not
 * listen, and each stops the board.
 */
#include "learning/screen.h"

#include <QWidget>

#include "learning/screen_host.h"
#include "playback/media_player.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"

namespace tv {

void CScreen::OnPlayStateChanged(int32_t, int32_t newState) { ShowPlayState(newState); }

void CScreen::ShowPlayState(int32_t state) {
  // A view without a play button has nothing to update. One that names play must name pause as
  // well, since both are used unchecked below.
  if (!m_view.play) return;
  CSkinButton* play = m_ctx.Button(m_view.play);
  CSkinButton* pause = m_ctx.Button(m_view.pause);
  switch (state) {
    case PLAYSTATE_STOPPED:
      play->SetDisplayState(0);
      pause->SetDisplayState(0);
      break;
    case PLAYSTATE_PAUSED:
      play->SetDisplayState(0);
      pause->SetDisplayState(2);
      break;
    case PLAYSTATE_PLAYING:
      play->SetDisplayState(2);
      pause->SetDisplayState(0);
      break;
    // Any other state keeps the buttons as they were last drawn.
    default:
      break;
  }
}

void StyleSkinTexts(CScreenHost& host, std::span<const int> ids, const SkinTextStyle& style) {
  for (int id : ids) {
    CSkinText* text = host.Text(id);
    if (!text) continue;
    text->SetTextOrigin(style.x, style.y);
    LogFont lf;
    lf.lfHeight = style.height;
    lf.lfWeight = style.weight;
    lf.lfFaceName = "arial";
    text->SetFont(lf);
    // Without white the text keeps the colour it already has.
    if (style.white) text->SetTextColor(0xFFFFFF);
    text->SetFormat(style.align);
  }
}

void CScreen::MakeToggles(std::initializer_list<int> ids, int checked) {
  for (int id : ids) {
    CSkinButton* b = m_ctx.Button(id);
    b->SetToggle(true);
    b->SetChecked(id == checked);
  }
}

void CScreen::SetTooltips(std::initializer_list<Tip> tips) {
  for (const Tip& t : tips)
    if (QWidget* w = m_ctx.Control(t.id)) w->setToolTip(QString::fromUtf8(t.text));
}

void CScreen::OnSpeechResult(int, const char*) { m_ctx.Board().AllStop(0); }

void CScreen::OnNoMatch() { m_ctx.Board().AllStop(0); }

void CScreen::OnInputFailed() { m_ctx.Board().AllStop(0); }

}  // namespace tv
