#pragma once
// One screen of the main window, as the window drives it: the main menu, the three
// film screens and the four learning screens all take this shape. The window keeps
// them in one table by their code and hands every command, tick, film event and speech
// event to the current one; a screen keeps its own state and reaches the window only
// through its host.

#include <cstdint>
#include <initializer_list>
#include <span>

namespace tv {

class CScreenHost;

// How a skin text draws: its text's origin, an Arial of height and weight, white or
// black, and its alignment (DT_*).
struct SkinTextStyle {
  int x, y, height, weight;
  bool white;
  unsigned align;
};
// Gives the host's skin texts of these ids (those it has) the style.
void StyleSkinTexts(CScreenHost& host, std::span<const int> ids, const SkinTextStyle& style);

// What a screen shows of the film and of the engine's listening; 0 for none.
struct ScreenView {
  int captionText = 0;                 // the caption line
  int englishToggle = 0, koreanToggle = 0;  // the toggles that hide either language
  int seek[2] = {0, 0};                // the time sliders; the first is the screen's own
  int play = 0, pause = 0;             // the buttons that show the film's play state
  bool oneLine = false;                // the caption line has room for one line only
  int indicator = 0, meter = 0;        // the listening indicator (a skin text) and level meter
};

class CScreen {
 public:
  CScreen(CScreenHost& host, int code, ScreenView view = {}) : m_ctx(host), m_nCode(code), m_view(view) {}
  virtual ~CScreen() = default;
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  int ScreenCode() const { return m_nCode; }
  const ScreenView& View() const { return m_view; }

  // Once, after the controls are made and the skin is loaded: the screen's own
  // controls set up (text styles, toggles, first states, tooltips); false when the
  // skin's pictures cannot serve them.
  virtual bool SetUpControls() { return true; }

  // --- a screen's life
  // Entered from the screen that was current (the same for a screen entered again):
  // its position back, its own entry steps; false keeps the old screen (nothing was
  // chosen that the screen needs). The skin still shows the old screen.
  virtual bool OnEnter(int /*from*/) { return true; }
  // The skin shows this screen now and it is current.
  virtual void OnShown(int /*from*/) {}
  // Left for another screen (or for itself): its position into the profile, its work paused.
  virtual void OnLeave(int /*to*/) {}
  // The exit question is coming: what runs stops where it is.
  virtual void Pause() {}
  // A reload of the title is coming (a part change rewinds): what runs stops.
  virtual void Stop(bool /*rewind*/) {}
  // Another part or disc has been loaded while this screen is current.
  virtual void OnTitleChanged(bool /*otherDisc*/) {}
  // Whatever screen is current: the new title's study lists, another learner, another
  // study level, the state save.
  virtual void OnNewTitle() {}
  virtual void OnLearnerChanged() {}
  virtual void OnStudyLevelChanged() {}
  virtual void SaveState() {}

  // --- input while current
  // A command (a button's id, 1 Enter, 2 Escape); true when it was one of the screen's.
  virtual bool OnCommand(int /*id*/) { return false; }
  // A choice box of the screen changed its selection.
  virtual void OnChoiceChanged(int /*comboId*/) {}
  // The pointer moved over the film (overFilm) or the window, at x, y of it.
  virtual void OnMouseMove(int /*x*/, int /*y*/, bool /*overFilm*/) {}
  virtual void OnFilmDoubleClick() {}

  // --- the film
  // Every 300 ms while the film plays, after the time is shown: what the caption
  // clock's sync returned (SYNC_ENTERED when a caption began).
  virtual void OnPlaybackTick(int /*sync*/) {}
  // The film reached its end (its caption clock already reset).
  virtual void OnEndOfFilm() {}
  // The film's play state changed: the play and pause buttons follow it.
  virtual void OnPlayStateChanged(int32_t oldState, int32_t newState);
  // The learner let go of this screen's time slider; the film is already there.
  virtual void OnSeeked() {}

  // --- the speech engine's events, decoded once by the window
  // A level while the engine listens.
  virtual void OnSpeechLevel(int /*level*/) {}
  // An utterance recognised, with the engine's raw score. A screen that does not
  // listen stops the engine.
  virtual void OnSpeechResult(int raw, const char* text);
  // An utterance the engine could not recognise.
  virtual void OnNoMatch();
  // The sound input failed while the engine listened.
  virtual void OnInputFailed();
  // The synthesised speech has been heard to its end.
  virtual void OnSpeechDone() {}
  // The learner's recording has been played back to its end.
  virtual void OnReplayDone() {}
  // The listening indicator's flash ended.
  virtual void OnIndicatorTimer() {}
  // A window timer the screen set (whatever screen is current now); true when it was
  // the screen's.
  virtual bool OnTimer(int /*id*/) { return false; }

 protected:
  // The play and pause buttons of the view after a play state.
  void ShowPlayState(int32_t state);

  using TextStyle = SkinTextStyle;
  void StyleTexts(std::initializer_list<int> ids, const TextStyle& style) {
    StyleSkinTexts(m_ctx, std::span<const int>(ids.begin(), ids.size()), style);
  }
  // Buttons that stay down when pressed, all up but the one checked (0: none).
  void MakeToggles(std::initializer_list<int> ids, int checked = 0);
  struct Tip {
    int id;
    const char* text;  // UTF-8
  };
  void SetTooltips(std::initializer_list<Tip> tips);

  CScreenHost& m_ctx;

 private:
  int m_nCode;
  ScreenView m_view;
};

}  // namespace tv
