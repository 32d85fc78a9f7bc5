/*
 * Builds the hint text for weak sounds: the word and its letters, followed by a tip where one is
 * known.
 */
#include "learning/pron_hint.h"

namespace tv {
namespace {

struct Tip {
  const char* phone;  // the sentence's sound
  const char* said;   // what was said instead; nullptr for any
  const char* text;
};

// Korean speakers' known confusions: the sound to make, and how.
const Tip TIPS[] = {
    {"L", "R", "l은 혀끝을 윗잇몸에 붙이고 소리 내요"},
    {"R", "L", "r은 혀끝을 어디에도 대지 않고 말아요"},
    {"F", "P", "f는 윗니를 아랫입술에 대고 바람을 내요"},
    {"V", "B", "v는 윗니를 아랫입술에 대고 목을 울려요"},
    {"TH", "S", "th는 혀끝을 이 사이에 물고 바람을 내요"},
    {"DH", "D", "th는 혀끝을 이 사이에 물고 목을 울려요"},
    {"Z", "JH", "z는 혀를 떼고 벌처럼 '즈-' 하고 울려요"},
};

}  // namespace

QString WeakSoundLine(const WeakSound& s) {
  QString line = QString::fromStdString(s.word) + QStringLiteral(": ") + QString::fromStdString(s.letters);
  QString tip;
  // An added sound is looked at first, then a missing one; only a sound said as another goes to
  // the table. Phone L said as R gets the tip of the first row, while a pair not listed leaves the
  // tip empty and the line ends after the letters.
  if (!s.added.empty()) {
    tip = QStringLiteral("끝소리 뒤에 '으'를 붙이지 말아요");
  } else if (s.said.empty()) {
    tip = QStringLiteral("끝소리를 빠뜨리지 말고 끝까지 내요");
  } else {
    for (const Tip& t : TIPS)
      if (s.phone == t.phone && s.said == t.said) tip = QString::fromUtf8(t.text);
  }
  if (!tip.isEmpty()) line += QStringLiteral(" — ") + tip;
  return line;
}

QString WeakSoundsText(const std::vector<WeakSound>& sounds) {
  QStringList lines;
  for (const WeakSound& s : sounds) lines << WeakSoundLine(s);
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace tv
