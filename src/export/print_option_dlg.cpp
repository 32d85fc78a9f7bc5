/*
 * Sets up the print options as check boxes, number edits and spin buttons laid over the skin
 * picture, and keeps them in step with the public members that the caller reads afterwards. A user
 * action goes through a handler that brings the members up to date, corrects the two numbers
 * against each other and writes everything back through ShowValues. SetPos on a spin button is
 * silent and m_bShowing mutes the edits, so writing back sets off no further handler.
 * SetCaptionRange has to come before OnInitDialog, which takes its limits. Print and Save both end
 * in done(IDOK) and differ only in m_bSaveToFile.
 */
#include "export/print_option_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <limits>

#include "dialogs/dialog_result.h"
#include "export/print_spin_button.h"
#include "platform/msgbox.h"

namespace tv {
namespace {

// In order: enter a positive whole number; choose at least one language; the caption range is set
// wrongly. ReadControls shows the first, OnPrintOrSave the other two.
const char* const NUMBER_TEXT = "양의 정수를 입력하십시오.";
const char* const LANGUAGE_TEXT = "최소한 1개의 언어를 선택하셔야 합니다.";
const char* const RANGE_TEXT = "캡션 범위 설정이 잘못되었습니다.";

// A whole number of zero or more; digits beyond what an unsigned holds stand for the
// largest one (any such number lies above every caption number).
bool ParseNumber(const QString& text, unsigned* out) {
  // The edits' validator lets an empty text through, so it has to be refused here; *out is written
  // only on success.
  if (text.isEmpty()) return false;
  unsigned long long value = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // Capping at every digit keeps the sum far inside 64 bits however long the text is: with a
    // 32-bit unsigned, "99999999999" stops at 4294967295 instead of wrapping to a small number
    // that would look valid.
    value = std::min<unsigned long long>(value * 10 + unsigned(c.unicode() - '0'),
                                         std::numeric_limits<unsigned>::max());
  }
  *out = unsigned(value);
  return true;
}

// The upper limit is applied last, so it wins should lowest ever lie above highest.
unsigned ClampCaption(unsigned value, unsigned lowest, unsigned highest) {
  if (value < lowest) value = lowest;
  if (value > highest) value = highest;
  return value;
}

// The spin buttons count in int, so a larger unsigned value becomes the largest int rather than
// turning negative.
int SpinPos(unsigned value) { return int(std::min<unsigned>(value, unsigned(std::numeric_limits<int>::max()))); }

QCheckBox* MakeBox(QWidget* parent, int id, QRect place) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(QString::number(id));
  box->setGeometry(place);
  return box;
}

// The pattern limits what can be typed to digits but accepts an empty edit, which ParseNumber then
// rejects. The validator is a child of the edit and goes away with it.
QLineEdit* MakeEdit(QWidget* parent, int id, QRect place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::number(id));
  edit->setGeometry(place);
  edit->setAlignment(Qt::AlignCenter);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

}  // namespace

// The order must follow enum Hit, because OnHit compares the index it is given with those values.
const std::vector<HitRect>& CPrintOptionDlg::PrintHitRects() {
  static const std::vector<HitRect> rects = {
      {277, 252, 335, 286},  // Print
      {163, 252, 226, 286},  // Save
      {384, 252, 442, 286},  // Cancel
  };
  return rects;
}

CPrintOptionDlg::CPrintOptionDlg(QWidget* parent, const std::string& aniSkinPath)
    : CSkinnedDialog(parent, aniSkinPath, "print.bmp", PrintHitRects()) {
  m_pEnglish = MakeBox(this, IDC_ENGLISH, DialogUnitsToPixels(169, 36, 8, 8));
  m_pKorean = MakeBox(this, IDC_KOREAN, DialogUnitsToPixels(50, 36, 8, 8));
  m_pAll = MakeBox(this, IDC_ALL_CAPTIONS, DialogUnitsToPixels(46, 121, 8, 8));
  m_pRange = MakeBox(this, IDC_CAPTION_RANGE, DialogUnitsToPixels(165, 121, 8, 8));
  m_pFromEdit = MakeEdit(this, IDC_FROM, DialogUnitsToPixels(168, 138, 25, 12));
  m_pFromSpin = new CSpinButton(this);
  m_pFromSpin->setObjectName(QString::number(IDC_FROM_SPIN));
  m_pFromSpin->setGeometry(DialogUnitsToPixels(193, 137, 10, 14));
  m_pToEdit = MakeEdit(this, IDC_TO, DialogUnitsToPixels(217, 138, 25, 12));
  m_pToSpin = new CSpinButton(this);
  m_pToSpin->setObjectName(QString::number(IDC_TO_SPIN));
  m_pToSpin->setGeometry(DialogUnitsToPixels(242, 137, 10, 14));

  // The template's push buttons lie below the picture; Enter reaches the default one.
  // It acts as the Print area does, checks included, so that Enter cannot print a page
  // without a language.
  m_pSaveButton = new QPushButton(QStringLiteral("파일저장"), this);
  m_pSaveButton->setObjectName(QString::number(IDC_SAVE_BUTTON));
  m_pSaveButton->setGeometry(DialogUnitsToPixels(6, 201, 50, 14));
  m_pPrintButton = new QPushButton(QStringLiteral("인쇄"), this);
  m_pPrintButton->setObjectName(QString::number(IDC_PRINT_BUTTON));
  m_pPrintButton->setGeometry(DialogUnitsToPixels(62, 201, 50, 14));
  m_pPrintButton->setDefault(true);
  m_pCancelButton = new QPushButton(QStringLiteral("취소"), this);
  m_pCancelButton->setObjectName(QString::number(IDC_CANCEL_BUTTON));
  m_pCancelButton->setGeometry(DialogUnitsToPixels(122, 201, 50, 14));
  // An auto-default button would take Enter over while it has the focus; with that off, Enter
  // stays with the Print button made default above.
  for (QPushButton* b : {m_pSaveButton, m_pPrintButton, m_pCancelButton}) b->setAutoDefault(false);

  // clicked comes only from the user, not from setChecked, so ShowValues can tick and untick the
  // boxes without calling these handlers.
  connect(m_pAll, &QCheckBox::clicked, this, [this] { OnChooseAll(); });
  connect(m_pRange, &QCheckBox::clicked, this, [this] { OnChooseRange(); });
  connect(m_pFromSpin, &CSpinButton::PositionChanged, this, [this](int p) { OnFromSpin(p); });
  connect(m_pToSpin, &CSpinButton::PositionChanged, this, [this](int p) { OnToSpin(p); });
  // textChanged is also sent for setText, which is why both edit handlers return at once while
  // m_bShowing is set.
  connect(m_pFromEdit, &QLineEdit::textChanged, this, [this] { OnFromEdited(); });
  connect(m_pToEdit, &QLineEdit::textChanged, this, [this] { OnToEdited(); });
  connect(m_pPrintButton, &QPushButton::clicked, this, [this] { OnPrintOrSave(false); });
  connect(m_pCancelButton, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

// Only stores the limits; the spin buttons and edits take them over in OnInitDialog.
void CPrintOptionDlg::SetCaptionRange(unsigned minCaption, unsigned maxCaption) {
  m_nMinCaption = minCaption;
  m_nMaxCaption = maxCaption;
}

void CPrintOptionDlg::OnInitDialog() {
  m_nFrom = m_nMinCaption;
  m_nTo = m_nMaxCaption;
  for (CSpinButton* spin : {m_pFromSpin, m_pToSpin}) spin->SetRange(SpinPos(m_nMinCaption), SpinPos(m_nMaxCaption));
  m_pFromSpin->SetPos(SpinPos(m_nMinCaption));
  m_pToSpin->SetPos(SpinPos(m_nMaxCaption));
  // The controls first show the members as constructed, then All is chosen.
  ShowValues();
  // OnChooseAll starts by reading the controls, so the edits must already hold numbers: while
  // still empty, as constructed, they would bring up the number message as the dialog opens.
  OnChooseAll();
}

// Both numbers are parsed into locals before any member changes, so a bad edit leaves the members
// as a whole untouched. The test stops at the first bad edit, so two bad ones give one message.
bool CPrintOptionDlg::ReadControls() {
  unsigned from = 0, to = 0;
  if (!ParseNumber(m_pFromEdit->text(), &from) || !ParseNumber(m_pToEdit->text(), &to)) {
    ShowMessageBox(this, QString::fromUtf8(NUMBER_TEXT));
    return false;
  }
  m_nFrom = from;
  m_nTo = to;
  m_bEnglish = m_pEnglish->isChecked() ? 1 : 0;
  m_bKorean = m_pKorean->isChecked() ? 1 : 0;
  m_bAllCaptions = m_pAll->isChecked() ? 1 : 0;
  m_bCaptionRange = m_pRange->isChecked() ? 1 : 0;
  return true;
}

void CPrintOptionDlg::ShowValues() {
  // Held until both edits are written; otherwise setting the first would run OnFromEdited, which
  // would read the second edit's old text back into m_nTo.
  m_bShowing = true;
  m_pEnglish->setChecked(m_bEnglish != 0);
  m_pKorean->setChecked(m_bKorean != 0);
  m_pAll->setChecked(m_bAllCaptions != 0);
  m_pRange->setChecked(m_bCaptionRange != 0);
  const QString from = QString::number(m_nFrom), to = QString::number(m_nTo);
  // setText moves the cursor to the end, so a matching text is left alone while the user types.
  // Leading zeros do get rewritten: "007" is read as 7 and shown as "7".
  if (m_pFromEdit->text() != from) m_pFromEdit->setText(from);
  if (m_pToEdit->text() != to) m_pToEdit->setText(to);
  m_bShowing = false;
}

// Makes All and Range act as a pair of radio buttons: the flags are set whatever the click did to
// the box, so clicking a ticked All ticks it again.
void CPrintOptionDlg::OnChooseAll() {
  // Brings the language ticks into the members first, since ShowValues writes them back. The
  // result can be ignored because both numbers are replaced next.
  ReadControls();
  m_nFrom = m_nMinCaption;
  m_nTo = m_nMaxCaption;
  m_pFromSpin->SetPos(SpinPos(m_nFrom));
  m_pToSpin->SetPos(SpinPos(m_nTo));
  for (QWidget* w : std::initializer_list<QWidget*>{m_pFromEdit, m_pToEdit, m_pFromSpin, m_pToSpin})
    w->setEnabled(false);
  m_bAllCaptions = 1;
  m_bCaptionRange = 0;
  ShowValues();
}

// Leaves the numbers as they are, so the range starts from the full one that OnChooseAll had set.
void CPrintOptionDlg::OnChooseRange() {
  ReadControls();
  for (QWidget* w : std::initializer_list<QWidget*>{m_pFromEdit, m_pToEdit, m_pFromSpin, m_pToSpin})
    w->setEnabled(true);
  m_bAllCaptions = 0;
  m_bCaptionRange = 1;
  ShowValues();
}

void CPrintOptionDlg::OnFromSpin(int pos) {
  m_nFrom = unsigned(pos);
  // The end that was moved pushes the other along: with To at 10, stepping From to 11 makes To 11
  // as well. SetPos sends no signal, so OnToSpin does not run in answer.
  if (m_nFrom > m_nTo) {
    m_nTo = m_nFrom;
    m_pToSpin->SetPos(SpinPos(m_nTo));
  }
  ShowValues();
}

void CPrintOptionDlg::OnToSpin(int pos) {
  m_nTo = unsigned(pos);
  // The mirror case: with From at 5, stepping To down to 4 takes From to 4.
  if (m_nTo < m_nFrom) {
    m_nFrom = m_nTo;
    m_pFromSpin->SetPos(SpinPos(m_nFrom));
  }
  ShowValues();
}

// Runs at each change of the text, so the number is corrected while it is being typed. After a
// text that is no number, ShowValues puts the last good one back.
void CPrintOptionDlg::OnFromEdited() {
  if (m_bShowing) return;
  if (ReadControls()) {
    // Clamping comes before the comparison so that a pushed To stays within the limits too: with
    // captions 1 to 40 and To at 30, entering 57 gives From 40 and then To 40.
    m_nFrom = ClampCaption(m_nFrom, m_nMinCaption, m_nMaxCaption);
    if (m_nFrom > m_nTo) {
      m_nTo = m_nFrom;
      m_pToSpin->SetPos(SpinPos(m_nTo));
    }
    m_pFromSpin->SetPos(SpinPos(m_nFrom));
  }
  ShowValues();
}

void CPrintOptionDlg::OnToEdited() {
  if (m_bShowing) return;
  if (ReadControls()) {
    // Same order as in OnFromEdited: with captions 1 to 40 and From at 5, entering 0 gives To 1
    // and then From 1.
    m_nTo = ClampCaption(m_nTo, m_nMinCaption, m_nMaxCaption);
    if (m_nTo < m_nFrom) {
      m_nFrom = m_nTo;
      m_pFromSpin->SetPos(SpinPos(m_nFrom));
    }
    m_pToSpin->SetPos(SpinPos(m_nTo));
  }
  ShowValues();
}

void CPrintOptionDlg::OnHit(int index) {
  switch (index) {
    case HIT_PRINT: OnPrintOrSave(false); break;
    case HIT_SAVE: OnPrintOrSave(true); break;
    case HIT_CANCEL: done(IDCANCEL); break;
    default: break;
  }
}

// Reads the controls once more, so the result is what the dialog shows at that moment. A failed
// check leaves the dialog open after its message, and m_bSaveToFile changes only when all of them
// have passed.
void CPrintOptionDlg::OnPrintOrSave(bool save) {
  if (!ReadControls()) return;
  if (!m_bEnglish && !m_bKorean) {
    ShowMessageBox(this, QString::fromUtf8(LANGUAGE_TEXT));
    return;
  }
  if (m_nFrom < m_nMinCaption || m_nTo > m_nMaxCaption || m_nTo < m_nFrom) {
    ShowMessageBox(this, QString::fromUtf8(RANGE_TEXT));
    return;
  }
  m_bSaveToFile = save ? 1 : 0;
  done(IDOK);
}

}  // namespace tv
