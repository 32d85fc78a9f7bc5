#pragma once
// The film screens: 20 (film in the window), 70 (whole screen, caption line only) and
// 80 (whole screen with a control bar); the film's events; the 300 ms playback tick of
// every film-showing screen; the caption and time displays.

#include <QString>

#include <cstdint>

namespace tv {

class CMainDlg;

// "%02d : %02d" of whole minutes and seconds; negative counts as 0.
QString FormatTime(int seconds);

// The five voice-command phrases, in the order of the film screen's buttons
// play, pause, stop, previous and next caption; -1 for none.
int VoiceCommandIndex(const char* text);

class CMovieScreen {
 public:
  explicit CMovieScreen(CMainDlg& dlg) : m_dlg(dlg) {}

  bool OnMovieCommand(int id);
  bool OnMovieFsCommand(int id);
  bool OnMovieFs2Command(int id);

  void OnPlayerDblClick(int16_t button, int16_t shift, int32_t x, int32_t y);
  void OnPlayerMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y);
  void OnPlayerEndOfStream(int32_t result);
  void OnPlayerPlayStateChange(int32_t oldState, int32_t newState);
  // A voice command heard with its raw score; the standard voice's end.
  void OnSpeechResult(int raw, const char* text);
  void OnSpeechDone();

  void OnPlaybackTick();
  void ShowCaption(int index);
  void UpdateTimeDisplay(bool moveThumbs);
  // Voice commands listen again while their "on" toggle is down; when the engine
  // refuses, the toggles show "off".
  void ResumeVoiceCommands();

 private:
  bool PastTheLastCaption(int syncResult) const;
  // The caption, the clock and the slider of where the film now is.
  void ShowWhereTheFilmIs();
  // Ends a spoken caption, so that its end no longer plays the film.
  void EndSpokenCaption();
  void Flash(int buttonId, int timerId);
  void SpeakCaption();
  void ToggleLanguage(int windowToggle, int barToggle);

  CMainDlg& m_dlg;
  // A caption is being spoken; the film plays on at the end of it.
  bool m_bSpeaking = false;
};

}  // namespace tv
