#pragma once
// The base of the player's secondary dialogs: a caption-less window whose face is one
// picture from the "other" folder of the ani skin, with buttons that are fixed
// rectangles on it. The rectangles are tested in their order when the left button is
// released; over any of them the pointer is the pointing hand.

#include <QDialog>

#include <string>
#include <vector>

#include "dialogs/hit_rect.h"
#include "skin/dib.h"

class QCursor;

namespace tv {

// The pointing-hand cursor of the skinned dialogs: 32 x 32, hot spot at the fingertip
// (12, 1).
const QCursor& HandCursor();

// Dialog units of the dialogs' 9 pt font to pixels.
QRect DialogUnitsToPixels(int x, int y, int width, int height);

class CSkinnedDialog : public QDialog {
  Q_OBJECT

 public:
  // aniSkinPath is the ani skin folder in the player's form ("<install>\\skin\\ani");
  // pictureName the file in its "other" folder ("login.bmp").
  CSkinnedDialog(QWidget* parent, std::string aniSkinPath, std::string pictureName,
                 std::vector<HitRect> hitRects);

  // Shows the dialog modally. 0 when the picture could not be loaded (after the
  // message); otherwise the code the dialog ended with.
  int DoModal();

  // The full path the picture is read from.
  std::string PicturePath() const;
  const std::vector<HitRect>& HitRects() const { return m_hitRects; }

 protected:
  // Runs once the picture is loaded, before the window is sized and shown.
  virtual void OnInitDialog() {}
  // The left button was released over hit rectangle `index` (the first that holds it).
  virtual void OnHit(int index) = 0;

  // Escape and closing the window end the dialog as its cancel would.
  void reject() override;

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int HitTest(const QPoint& p) const;

  std::string m_strAniSkinPath;
  std::string m_strPictureName;
  std::vector<HitRect> m_hitRects;
  CDib m_dib;
};

}  // namespace tv
