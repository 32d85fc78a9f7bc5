/*
 * Carries one print command from the options dialog to a saved file or a started print job. Both
 * routes build and write the page the same way; they differ in where the path comes from and in
 * what follows the write. Cancelling either dialog returns before anything is written, and
 * printing starts only once the page is on disk.
 */
#include "export/print_command.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

#include "base/encoding.h"
#include "captions/caption_data.h"
#include "dialogs/dialog_result.h"
#include "export/html_page.h"
#include "export/print_job.h"
#include "export/print_option_dlg.h"
#include "platform/drives.h"
#include "platform/msgbox.h"

namespace tv {
namespace {

const char* const WRITE_FAILED_TEXT = "작업에 실패하였습니다.";
const char* const SAVED_TEXT = "저장되었습니다";

// The name the save dialog offers: the film's title, made a file name (no folder
// separators), with the page's extension.
QString OfferedName(const std::string& title) {
  QString name = QString::fromStdString(Cp949ToUtf8(title)).trimmed();
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  // These names are blank or stand for folders, so they become "cap.htm"; a title such as "A/B"
  // has already become "A_B".
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("cap");
  return name + QStringLiteral(".htm");
}

// The learner's documents folder, else the home folder.
QString StartFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return documents;
  return QDir::homePath();
}

// The save-as dialog: *.htm files, no question before replacing a file; it opens in the
// learner's documents with the film's title as the name.
bool ChooseSaveFile(QWidget* parent, const std::string& title, std::string* path) {
  QFileDialog dialog(parent);
  dialog.setDirectory(StartFolder());
  dialog.selectFile(OfferedName(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("HTML Files (*.htm)"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // On a false return *path is left untouched, and the caller stops without a message.
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  *path = QFile::encodeName(files.first()).toStdString();
  return true;
}

}  // namespace

void RunPrintCommand(QWidget* parent, const CCaptionData& captions, const std::string& aniSkinPath,
                     const std::string& installFolder) {
  const int count = captions.GetCaptionCount();
  CPrintOptionDlg options(parent, aniSkinPath);
  // Caption numbers start at 1 here and in the page builder; a film without captions passes the
  // range 1 to 0.
  options.SetCaptionRange(1, unsigned(count));
  if (options.DoModal() != IDOK) return;

  CaptionPageChoice choice;
  choice.from = options.m_nFrom;
  choice.to = options.m_nTo;
  choice.english = options.m_bEnglish != 0;
  choice.korean = options.m_bKorean != 0;
  const bool save = options.IsSaveToFile();

  std::string path;
  if (save) {
    std::string chosen;
    if (!ChooseSaveFile(parent, captions.GetTitle(), &chosen)) return;
    path = PageFileName(chosen);
  } else {
    // The name is fixed, so each print replaces the page of the one before.
    path = ResolvePath(installFolder + "\\cap.htm");
  }

  std::string error;
  // The empty path is tested first, so a folder that could not be resolved gives the same message
  // without a page being built.
  if (path.empty() || !WriteCaptionPage(path, BuildCaptionPage(captions, choice), &error)) {
    ShowMessageBox(parent, QString::fromUtf8(WRITE_FAILED_TEXT));
    return;
  }
  // Start copies the path for its own thread and keeps its state in static members, so the
  // temporary CPrintJob may go at once. The file itself must stay, as the helper reads it later.
  if (save)
    ShowMessageBox(parent, QString::fromUtf8(SAVED_TEXT));
  else
    CPrintJob().Start(path);
}

}  // namespace tv
