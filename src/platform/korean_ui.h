#pragma once
// The program speaks Korean whatever the desktop's language: Qt's own texts (standard
// buttons, the file dialog) come from Qt's Korean translations (qt6-translations-l10n).

class QCoreApplication;

namespace tv {

// Installs Qt's Korean translations on app and makes Korean the default locale; false
// when the translations are not installed (Qt's English texts stay).
bool LoadQtKoreanTranslations(QCoreApplication& app);

}  // namespace tv
