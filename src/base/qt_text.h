#pragma once
// The one boundary between stored CP949 bytes and Qt's strings (header only, so that
// tv_base itself does not depend on Qt).

#include <QString>

#include <string>

#include "base/encoding.h"

namespace tv {

inline QString Cp949ToQString(std::string_view cp949) {
  return QString::fromStdString(Cp949ToUtf8(cp949));
}

// Empty optional-like contract: returns false when the text has no CP949 form.
inline bool QStringToCp949(const QString& text, std::string* out) {
  return Utf8ToCp949(text.toStdString(), out);
}

}  // namespace tv
