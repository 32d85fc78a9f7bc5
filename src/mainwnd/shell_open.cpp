#include "mainwnd/shell_open.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

namespace tv {

ShellOpenResult ShellOpen(const std::string& target, const std::string& workingFolder) {
  const char* env = std::getenv("TALVENOR_OPENER");
  const QString name = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral("xdg-open");
  const QString program = QStandardPaths::findExecutable(name);
  if (program.isEmpty()) return ShellOpenResult::NoOpener;
  // Detached: the opener may run as long as the viewer it starts, and the player must
  // not wait for it.
  const bool started = QProcess::startDetached(program, {QString::fromStdString(target)},
                                               QString::fromStdString(workingFolder));
  return started ? ShellOpenResult::Started : ShellOpenResult::Failed;
}

QString ShellOpenMessage(ShellOpenResult result, const QString& target) {
  switch (result) {
    case ShellOpenResult::Started: return {};
    case ShellOpenResult::NoOpener:
      return QStringLiteral("파일을 열 프로그램(xdg-open)을 찾을 수 없습니다.\r\n\r\n%1").arg(target);
    case ShellOpenResult::Failed:
      return QStringLiteral("파일을 열 수 없습니다.\r\n\r\n%1").arg(target);
  }
  return {};
}

}  // namespace tv
