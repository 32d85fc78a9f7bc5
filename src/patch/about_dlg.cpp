/*
 * Builds a fixed-size box with an icon, two text lines and an OK button, laid out in dialog units.
 */
#include "patch/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "patch/dialog_font.h"
#include "patch/patch_icon.h"

using tv::patch::CDialogUnits;

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Talvenor_Ani_Patch 정보"));
  setWindowIcon(tv::patch::PatchIcon());
  setFont(tv::patch::DialogFont());
  // Measured from font(), so setFont() must come first. With base units of 7 by 12, 235 by 55
  // becomes 411 by 83 pixels.
  CDialogUnits du = CDialogUnits::FromFont(font());
  setFixedSize(du.Size(235, 55));

  auto* icon = new QLabel(this);
  icon->setPixmap(tv::patch::PatchIconPixmap(32));
  // Only the position is scaled; the icon stays 32 pixels whatever the font.
  icon->setGeometry(QRect(du.Rect(11, 17, 0, 0).topLeft(), QSize(32, 32)));

  m_version = new QLabel(QStringLiteral("Talvenor_Ani_Patch 버전 1.0"), this);
  m_version->setGeometry(du.Rect(40, 10, 119, 8));
  m_version->setTextFormat(Qt::PlainText);
  m_publisher = new QLabel(QStringLiteral("Copyright (C) Vantrel"), this);
  m_publisher->setGeometry(du.Rect(40, 25, 119, 8));
  m_publisher->setTextFormat(Qt::PlainText);

  m_ok = new QPushButton(QStringLiteral("확인"), this);
  m_ok->setGeometry(du.Rect(178, 7, 50, 14));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}
