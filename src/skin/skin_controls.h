#pragma once
// The owner-painted controls of the main window's screens. Each cuts its face out of
// its screen's pictures at its own rectangle, so the window background and the
// controls fit seamlessly, and reports to its owner only by posted messages.

#include <QFont>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "skin/button_ini.h"

namespace tv {

class CDib;
class CWinMessageEvent;

// Posted by a skin button to its owner with wParam 1 and lParam the control (pointer
// over it, pressed or released); posted by the skin to a control with wParam 3 and
// lParam 0 (pointer no longer over it).
constexpr unsigned WM_SKIN_HOVER = 1325;
// Posted by a skin slider to its owner on release: wParam control id, lParam value.
constexpr unsigned WM_SKIN_SLIDER = 1425;

constexpr uintptr_t SKIN_HOVER_OVER = 1;
constexpr uintptr_t SKIN_HOVER_CLEAR = 3;

// Text layout flags, with the values the screens' settings use.
constexpr unsigned DT_LEFT = 0x00;
constexpr unsigned DT_CENTER = 0x01;
constexpr unsigned DT_RIGHT = 0x02;
constexpr unsigned DT_VCENTER = 0x04;
constexpr unsigned DT_BOTTOM = 0x08;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;

// 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(int r, int g, int b) { return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16); }

// The few fields of a font record the screens set. A negative height is the character
// height in pixels, a positive one the cell height (character plus internal leading).
struct LogFont {
  int32_t lfHeight = -12;
  int32_t lfWeight = 400;
  uint8_t lfCharSet = 129;
  std::string lfFaceName = "Arial";
};

// The Qt font for a font record.
QFont FontFromLogFont(const LogFont& lf);

// Draws text into rect with text layout flags, as the screens expect (CR LF breaks lines).
void DrawSkinText(QPainter& p, const QRect& rect, unsigned format, const QString& text);

class CSkinStatic : public QWidget {
 public:
  explicit CSkinStatic(QWidget* parent = nullptr);

  // Binds the control to its screen: the window that receives its messages, the id it
  // reports, the screen's three pictures (owned by the skin) and its rectangle.
  void SetSkin(QObject* owner, int id, const CDib* main, const CDib* over, const CDib* down,
               const SkinRect& rect);
  // Moves the control to its rectangle, shows it and puts it above its siblings. A
  // fitted screen places it at its rectangle times scale, moved by offset, and the
  // control paints its face and texts at that scale.
  void ApplyRect(QPoint offset = QPoint(), double scale = 1.0);
  double GetScale() const { return m_dScale; }
  int GetId() const { return m_nId; }
  const SkinRect& GetRect() const { return m_rect; }
  QObject* GetOwner() const { return m_pOwner; }

  // The lParam a control posts for itself, and back.
  intptr_t ToLParam() const { return reinterpret_cast<intptr_t>(this); }
  static CSkinStatic* FromLParam(intptr_t lParam) { return reinterpret_cast<CSkinStatic*>(lParam); }

  // Width and height of the rectangle, clamped to what a widget can be.
  int RectWidth() const;
  int RectHeight() const;

 protected:
  // Paints the part of picture at the control's rectangle at the client origin.
  void PaintFace(QPainter& p, const CDib* picture) const;
  // Makes p draw in the skin's pixels on a control placed at a scale.
  void ScalePainter(QPainter& p) const;
  // A client x of the pointer in the skin's pixels.
  int SkinX(double x) const;
  void Post(unsigned message, uintptr_t wParam, intptr_t lParam) const;
  // A posted window message arrived for this control.
  virtual void OnWinMessage(const CWinMessageEvent& msg);

  void paintEvent(QPaintEvent* e) override;
  void customEvent(QEvent* e) override;

  QObject* m_pOwner = nullptr;
  int m_nId = 0;
  const CDib* m_pMain = nullptr;
  const CDib* m_pOver = nullptr;
  const CDib* m_pDown = nullptr;
  SkinRect m_rect;
  double m_dScale = 1.0;
};

class CSkinButton : public CSkinStatic {
 public:
  explicit CSkinButton(QWidget* parent = nullptr);

  void SetToggle(bool toggle) { m_bToggle = toggle; }
  bool IsToggle() const { return m_bToggle; }
  // Toggle buttons only: display state 2 when checked, 0 when not.
  void SetChecked(bool checked);
  bool IsChecked() const { return m_nDisplayState == 2; }
  // 0: the face follows the mouse; 2: pressed whatever the mouse does; other: normal.
  void SetDisplayState(int state);
  int GetDisplayState() const { return m_nDisplayState; }
  // Back to the normal mouse state when it is not already.
  void ClearHoverState();
  // 0 normal, 1 mouse over, 2 pressed.
  int GetMouseState() const { return m_nMouseState; }

 protected:
  void OnWinMessage(const CWinMessageEvent& msg) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  bool m_bToggle = false;
  int m_nMouseState = 0;
  int m_nDisplayState = 0;
};

class CSkinSlider : public CSkinStatic {
 public:
  explicit CSkinSlider(QWidget* parent = nullptr);

  // The value is not changed.
  void SetRange(int32_t minimum, int32_t maximum);
  // fromMouse false: value clamped into the range. fromMouse true: pos is an x in
  // client pixels and the value becomes range * x / width.
  void SetPos(int32_t pos, bool fromMouse = false);
  int32_t GetPos() const { return m_nValue; }
  int32_t GetMin() const { return m_nMin; }
  int32_t GetMax() const { return m_nMax; }
  void SetText(const QString& text);
  QString GetText() const { return m_strText; }
  // Text rectangle inset by x left and right and y top and bottom.
  void SetTextRect(int x, int y);
  void SetFormat(unsigned format) { m_nFormat = format; }
  void SetFont(const LogFont& lf) { m_font = FontFromLogFont(lf); }
  void SetFont(const QFont& font) { m_font = font; }
  void EnableInput(bool enable) { m_bInput = enable; }
  bool IsInputEnabled() const { return m_bInput; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int32_t m_nValue = 0;
  int32_t m_nMin = 0;
  int32_t m_nMax = 0;
  int64_t m_nRange = 0;
  QString m_strText;
  QRect m_textRect;
  bool m_bTextRectSet = false;
  int m_nTextInsetX = 0;
  int m_nTextInsetY = 0;
  unsigned m_nFormat = DT_RIGHT;
  QFont m_font;
  bool m_bInput = true;
};

class CSkinText : public CSkinStatic {
 public:
  explicit CSkinText(QWidget* parent = nullptr);

  // Which picture forms the background: 0 main, 1 over, 2 down, other none.
  void SetState(int state, bool repaint = true);
  int GetState() const { return m_nState; }
  // Text area from (x, y) to the control's right and bottom edges.
  void SetTextOrigin(int x, int y);
  void SetText(const QString& text);
  QString GetText() const { return m_strText; }
  void SetNumber(int n);
  void SetTextColor(COLORREF color) { m_color = color; }
  COLORREF GetTextColor() const { return m_color; }
  void SetFormat(unsigned format) { m_nFormat = format; }
  unsigned GetFormat() const { return m_nFormat; }
  void SetFont(const LogFont& lf) { m_font = FontFromLogFont(lf); }
  void SetFont(const QFont& font) { m_font = font; }
  const QFont& GetFont() const { return m_font; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_nState = 0;
  QString m_strText;
  bool m_bOriginSet = false;
  int m_nOriginX = 0;
  int m_nOriginY = 0;
  COLORREF m_color = 0;
  unsigned m_nFormat = 0;
  QFont m_font;
};

}  // namespace tv
