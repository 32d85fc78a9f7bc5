#pragma once
// A spin button without a buddy: two arrows that step a position within a range, by
// click or by the arrow keys, one step at a time and never past the range's ends.

#include <QWidget>

namespace tv {

class CSpinButton : public QWidget {
  Q_OBJECT

 public:
  explicit CSpinButton(QWidget* parent = nullptr);

  // The up arrow moves towards upper, the down arrow towards lower (upper may be the
  // smaller one). The position is kept inside.
  void SetRange(int lower, int upper);
  // Puts the position without telling anyone (clamped into the range).
  void SetPos(int pos);
  int GetPos() const { return m_nPos; }
  int Lower() const { return m_nLower; }
  int Upper() const { return m_nUpper; }

  // Steps as a click on the arrow would: +1 up, -1 down.
  void Step(int direction);

  QRect UpArrowRect() const;
  QRect DownArrowRect() const;

 signals:
  // The learner moved the position (not sent when the step hit the range's end).
  void PositionChanged(int pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int Clamp(int pos) const;

  int m_nLower = 0;
  int m_nUpper = 0;
  int m_nPos = 0;
  int m_nPressed = 0;  // +1 up arrow held, -1 down arrow held
};

}  // namespace tv
