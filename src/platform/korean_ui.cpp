/*
 * Makes Korean the default locale and then installs Qt's own Korean texts; the locale stays Korean
 * even when the texts cannot be loaded.
 */
#include "platform/korean_ui.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace tv {

bool LoadQtKoreanTranslations(QCoreApplication& app) {
  const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
  QLocale::setDefault(korean);
  // The application owns the translator, which must outlive this call because Qt keeps using it
  // after installation.
  auto* translator = new QTranslator(&app);
  // "qt_ko" gathers the catalogues of Qt's modules, qtbase among them.
  if (!translator->load(korean, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    std::fprintf(stderr, "talvenor: Qt's Korean translations are missing (package qt6-translations-l10n)\n");
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace tv
