/*
 * Turns subtitle text files into the plan of a disc with one or two parts. ReadSubtitles makes
 * time-ordered cues from an SRT or WebVTT file, PairCues joins English and Korean ones into
 * captions, ReadSpeakers adds names, and ReadPractice turns cue numbers into positions among the
 * captions. PlanDisc then shares the captions between the parts and builds the caption file
 * content. Their order must not change between ReadPractice and PlanDisc, since the practice list
 * holds positions. Problems are collected in a Report, often without stopping, so the caller has
 * to look at it before using the plan.
 */
#include "mkdisc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "base/encoding.h"
#include "base/file_util.h"
#include "board/grammar.h"

namespace mkdisc {
namespace {

// The message in ReadTextLines names this limit as 64 MB and has to change with it.
constexpr size_t MAX_TEXT_FILE = 64u << 20;
constexpr int MAX_REPORTED_BAD_LINES = 5;

std::string At(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string FormatTime(double t) {
  // Rounding to whole milliseconds comes before the split into fields, so a carry reaches the
  // higher ones: 59.9996 s is 60000 ms and prints as 00:01:00.000.
  const long ms = std::lround(t * 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return buf;
}

std::string Span(const Cue& c) { return FormatTime(c.start) + " --> " + FormatTime(c.end); }

std::string Quote(const std::string& text) {
  return "\"" + (text.size() > 60 ? text.substr(0, 57) + "..." : text) + "\"";
}

// Length of the UTF-8 sequence at s[i], 0 when it is not valid UTF-8.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  // C0, C1 and the bytes above F4 start no valid sequence, so these ranges leave them out, along
  // with stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (t & 0x3F);
  }
  // Refuses code points written longer than needed, those past 10FFFF and surrogate halves. E0 80
  // 80 has the right bit pattern but gives 0, below 0x800; ED A0 80 gives D800.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Offset of the first byte that is not UTF-8, or npos.
size_t FirstBadUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string::npos;
}

// Converts to CP949, or reports the first character it cannot hold.
bool ToCp949(const std::string& utf8, std::string* out, std::string* bad) {
  // The whole text is tried first. The walk character by character runs after a failure and serves
  // to name the culprit in *bad.
  if (tv::Utf8ToCp949(utf8, out)) return true;
  for (size_t i = 0; i < utf8.size();) {
    // At least one byte is taken, so a byte that is not UTF-8 cannot stall the loop.
    size_t n = std::max<size_t>(1, Utf8Length(utf8, i));
    std::string one;
    if (!tv::Utf8ToCp949(utf8.substr(i, n), &one)) {
      *bad = utf8.substr(i, n);
      return false;
    }
    i += n;
  }
  *bad = "?";
  return false;
}

void Replace(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement is not replaced again. The text
  // to find must not be empty.
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

// Removes <tags> and {\overrides}; the first WebVTT voice tag names the speaker.
std::string StripMarkup(const std::string& in, std::string* voice) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '<') {
      // A '<' with no '>' after it is ordinary text and stays, as does an unclosed override below.
      const size_t close = in.find('>', i);
      if (close != std::string::npos) {
        const std::string tag = in.substr(i + 1, close - i - 1);
        // Matches <v Anna> and <v.loud Anna>; the name is what follows the first space. A voice
        // already found is not overwritten.
        if (voice && voice->empty() && tag.size() > 1 && tag[0] == 'v' && (tag[1] == ' ' || tag[1] == '.')) {
          const size_t space = tag.find(' ');
          if (space != std::string::npos) *voice = Trim(tag.substr(space + 1));
        }
        i = close;
        continue;
      }
    }
    if (in[i] == '{' && i + 1 < in.size() && in[i + 1] == '\\') {
      const size_t close = in.find('}', i);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    out += in[i];
  }
  Replace(out, "&lt;", "<");
  Replace(out, "&gt;", ">");
  Replace(out, "&nbsp;", " ");
  Replace(out, "&lrm;", "");
  Replace(out, "&rlm;", "");
  // This one comes last: "&amp;lt;" must end as the text "&lt;", and decoding the ampersand
  // earlier would make "<" of it.
  Replace(out, "&amp;", "&");
  return out;
}

std::string JoinWords(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    std::string t = Trim(l);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  // Runs of spaces to one.
  std::string single;
  for (char c : out)
    if (!(c == ' ' && !single.empty() && single.back() == ' ')) single += c;
  return single;
}

// "7" gives 7 to 7 and "12-15" gives 12 to 15; "15-12" and "-5" are refused. After a false return
// the outputs may be half written, so they must not be used.
bool ParseNumberRange(const std::string& text, int* first, int* last) {
  size_t dash = text.find('-');
  auto number = [](const std::string& s, int* v) {
    std::string t = Trim(s);
    // Seven digits at most, so std::stoi cannot overflow.
    if (t.empty() || t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    *v = std::stoi(t);
    return true;
  };
  if (dash == std::string::npos) {
    if (!number(text, first)) return false;
    *last = *first;
    return true;
  }
  return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last) && *first <= *last;
}

// Counting before and after lets ReadSubtitles tell its own errors from those already in the
// shared report.
size_t ErrorCount(const Report& report) {
  return size_t(std::count_if(report.items.begin(), report.items.end(),
                              [](const Report::Item& i) { return i.level == Report::ERROR; }));
}

bool IsTimeLine(const std::string& line) { return line.find("-->") != std::string::npos; }

}  // namespace

bool Report::HasErrors() const {
  return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.level == ERROR; });
}

std::string Report::Format() const {
  std::string out;
  for (const Item& i : items)
    out += std::string(i.level == ERROR ? "error: " : i.level == WARNING ? "warning: " : "note: ") + i.text + "\n";
  return out;
}

bool ReadTextLines(const std::string& path, bool cp949, Report& report, std::vector<std::string>* lines) {
  std::string bytes;
  if (!tv::ReadFileBytes(path, bytes, MAX_TEXT_FILE)) {
    report.Error(path + ": cannot read the file (missing, a folder, or larger than 64 MB)");
    return false;
  }
  // Looked for before the NUL check, since UTF-16 text usually holds NUL bytes and would get the
  // vaguer message.
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    report.Error(path + ": the file is UTF-16; save it as UTF-8");
    return false;
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
    report.Note(path + ": UTF-8 byte-order mark at the start, skipped");
  }
  if (bytes.find('\r') != std::string::npos) {
    report.Note(path + ": CR LF (or CR) line ends, read as line ends");
    // The pairs go first. Turning lone CRs into line ends before that would make two line ends of
    // each pair and put blank lines inside the cues.
    Replace(bytes, "\r\n", "\n");
    std::replace(bytes.begin(), bytes.end(), '\r', '\n');
  }
  if (bytes.find('\0') != std::string::npos) {
    report.Error(path + ": the file holds NUL bytes; it is not a text file");
    return false;
  }
  lines->clear();
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos) nl = bytes.size();
    lines->push_back(bytes.substr(pos, nl - pos));
    pos = nl + 1;
  }
  if (cp949) report.Note(path + ": read as code page 949");
  int bad = 0;
  for (size_t n = 0; n < lines->size(); ++n) {
    std::string& l = (*lines)[n];
    if (cp949) {
      l = tv::Cp949ToUtf8(l);
      // EF BF BD is U+FFFD, the replacement character, taken here as the sign of bytes the
      // conversion could not read.
      if (l.find("\xEF\xBF\xBD") != std::string::npos && ++bad <= MAX_REPORTED_BAD_LINES)
        report.Error(At(path, int(n + 1)) + "bytes that are not code page 949");
      continue;
    }
    const size_t at = FirstBadUtf8(l);
    if (at == std::string::npos) continue;
    if (++bad <= MAX_REPORTED_BAD_LINES) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(l[at]));
      report.Error(At(path, int(n + 1)) + "byte " + hex + " at column " + std::to_string(at + 1) +
                   " is not UTF-8 (Latin-1 or another code page?); save the file as UTF-8" +
                   " (a Korean file in CP949/EUC-KR can be read with --korean-cp949)");
    }
  }
  if (bad > MAX_REPORTED_BAD_LINES)
    report.Error(path + ": " + std::to_string(bad - MAX_REPORTED_BAD_LINES) + " more lines that are not " +
                 (cp949 ? "code page 949" : "UTF-8"));
  return bad == 0;
}

bool ParseCueTime(const std::string& text, double* seconds) {
  const std::string t = Trim(text);
  // [[H]H:]MM:SS(,|.)mmm
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || t[i] == ':') {
      fields.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  if (fields.size() < 2 || fields.size() > 3) return false;
  std::string last = fields.back();
  const size_t sep = last.find_first_of(",.");
  if (sep == std::string::npos) return false;
  const std::string secs = last.substr(0, sep), frac = last.substr(sep + 1);
  fields.back() = secs;
  auto digits = [](const std::string& s, size_t minLen, size_t maxLen) {
    return s.size() >= minLen && s.size() <= maxLen && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(frac, 1, 3)) return false;
  double value = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Hours may have one to four digits, while minutes and seconds need exactly two: "1:02:03,5"
    // passes, "5:00.000" does not.
    const bool hours = fields.size() == 3 && i == 0;
    if (!digits(fields[i], hours ? 1 : 2, hours ? 4 : 2)) return false;
    const int v = std::stoi(fields[i]);
    // Minutes and seconds stop at 59, by the next line even when there are no hours: "75:00.000"
    // is refused, not read as 1:15:00.
    if (!hours && i > 0 && v > 59) return false;
    if (!hours && fields.size() == 2 && i == 0 && v > 59) return false;
    value = value * 60 + v;
  }
  // For "01:02:03,5" the value grows from 1 to 62 to 3723, and the fraction adds 5/10. It is
  // divided by ten for each of its digits, so ",5" is half a second and ",050" a twentieth.
  value += std::stoi(frac) / std::pow(10.0, double(frac.size()));
  *seconds = value;
  return true;
}

bool ReadSubtitles(const std::string& path, bool cp949, Report& report, std::vector<Cue>* cues) {
  std::vector<std::string> lines;
  if (!ReadTextLines(path, cp949, report, &lines)) return false;
  const size_t errorsBefore = ErrorCount(report);
  const bool vtt = !lines.empty() && lines[0].compare(0, 6, "WEBVTT") == 0 &&
                   (lines[0].size() == 6 || lines[0][6] == ' ' || lines[0][6] == '\t');
  const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : "";
  if (!vtt && (ext == ".vtt" || ext == ".VTT")) {
    report.Error(At(path, 1) + "a WebVTT file must begin with the line WEBVTT");
    return false;
  }
  cues->clear();
  size_t i = 0;
  if (vtt) {  // the header block
    while (i < lines.size() && !Trim(lines[i]).empty()) ++i;
  }
  while (i < lines.size()) {
    if (Trim(lines[i]).empty()) {
      ++i;
      continue;
    }
    // A block runs up to the next blank line. Since i moves past it before any check, a continue
    // below goes on with the next block.
    const size_t blockStart = i;
    size_t blockEnd = i;
    while (blockEnd < lines.size() && !Trim(lines[blockEnd]).empty()) ++blockEnd;
    i = blockEnd;
    size_t k = blockStart;
    if (vtt) {
      const std::string first = Trim(lines[k]);
      if (first.compare(0, 4, "NOTE") == 0 || first == "STYLE" || first == "REGION") continue;
    }
    // The number comes from the count of cues kept so far, not from the one written in an SRT
    // file. Speaker and practice lists refer to cues by it.
    const int number = int(cues->size()) + 1;
    if (!IsTimeLine(lines[k])) {
      // An SRT cue number or a WebVTT cue identifier comes first.
      if (!vtt && Trim(lines[k]).find_first_not_of("0123456789") != std::string::npos) {
        report.Error(At(path, int(k + 1)) + "expected a cue number or a time line \"00:00:01,000 --> 00:00:02,000\", found " +
                     Quote(Trim(lines[k])) + " (is there a blank line inside a cue?)");
        continue;
      }
      ++k;
    }
    if (k >= blockEnd || !IsTimeLine(lines[k])) {
      // When the block ends with its cue number, k is one past the block; the minimum names the
      // block's last line instead.
      report.Error(At(path, int(std::min(k, blockEnd - 1) + 1)) + "cue " + std::to_string(number) +
                   " has no time line \"00:00:01,000 --> 00:00:02,000\"");
      continue;
    }
    Cue cue;
    cue.number = number;
    cue.line = int(k + 1);
    const std::string& timeLine = lines[k];
    const size_t arrow = timeLine.find("-->");
    std::string to = Trim(timeLine.substr(arrow + 3));
    to = to.substr(0, to.find_first_of(" \t"));  // WebVTT cue settings follow
    if (!ParseCueTime(timeLine.substr(0, arrow), &cue.start) || !ParseCueTime(to, &cue.end)) {
      report.Error(At(path, cue.line) + "cue " + std::to_string(number) + ": cannot read the times " +
                   Quote(Trim(timeLine)));
      cues->push_back(cue);  // keeps the numbering of later cues
      continue;
    }
    std::vector<std::string> text(lines.begin() + long(k + 1), lines.begin() + long(blockEnd));
    for (std::string& t : text) t = StripMarkup(t, vtt ? &cue.voice : nullptr);
    cue.text = JoinWords(text);
    if (cue.text.empty())
      report.Error(At(path, cue.line) + "cue " + std::to_string(number) + " (" + Span(cue) + ") has no text");
    if (cue.end <= cue.start)
      report.Error(At(path, cue.line) + "cue " + std::to_string(number) + " ends before it starts (" + Span(cue) + ")");
    cues->push_back(cue);
  }
  if (cues->empty() && ErrorCount(report) == errorsBefore)
    report.Error(path + ": no cues found");

  std::vector<Cue> sorted = *cues;
  // The sort is stable, so cues with the same start keep their file order and do not count as
  // reordered.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
  bool reordered = false;
  for (size_t n = 0; n < sorted.size(); ++n) reordered |= sorted[n].number != (*cues)[n].number;
  if (reordered) report.Note(path + ": cues are not in time order; they are taken in time order");
  for (size_t n = 1; n < sorted.size(); ++n) {
    const Cue& a = sorted[n - 1];
    const Cue& b = sorted[n];
    // Compares a cue with the one before it in time order; starting exactly where that one ends is
    // no overlap. A cue that does not end after its start is passed over, as it has had its error
    // above.
    if (b.start < a.end && a.end > a.start && b.end > b.start)
      report.Error(At(path, b.line) + "cue " + std::to_string(b.number) + " (" + Span(b) + ") overlaps cue " +
                   std::to_string(a.number) + " (" + Span(a) + ", line " + std::to_string(a.line) +
                   "); one line of the film plays at a time");
  }
  *cues = sorted;
  return ErrorCount(report) == errorsBefore;
}

std::string PlainPunctuation(const std::string& utf8) {
  std::string s = utf8;
  static const std::pair<const char*, const char*> map[] = {
      {"\u2018", "'"},  {"\u2019", "'"}, {"\u201C", "\""}, {"\u201D", "\""}, {"\u2013", "-"},
      {"\u2014", " - "}, {"\u2026", "..."}, {"\u00A0", " "}, {"\u2032", "'"},
  };
  // An em dash gets spaces on both sides so that the words around it stay apart, as in "wait -
  // no"; an en dash becomes a bare hyphen.
  for (const auto& [from, to] : map) Replace(s, from, to);
  return s;
}

std::vector<Caption> PairCues(const std::vector<Cue>& english, const std::vector<Cue>& korean,
                              const std::string& englishPath, const std::string& koreanPath, Report& report) {
  std::vector<Caption> captions;
  for (const Cue& e : english) captions.push_back({e.number, e.start, e.end, e.text, "", e.voice});
  std::vector<std::vector<const Cue*>> partners(english.size());
  for (const Cue& k : korean) {
    double best = 0;
    int at = -1;
    for (size_t n = 0; n < english.size(); ++n) {
      // Positive when the two share some time; cues that only touch give 0 and are not paired. A
      // Korean cue from 10 to 14 shares 1 s with an English one from 9 to 11 and 3 s with one from
      // 11 to 15, so it goes to the second. On a tie the earlier one in the list keeps it.
      const double overlap = std::min(english[n].end, k.end) - std::max(english[n].start, k.start);
      if (overlap > best) best = overlap, at = int(n);
    }
    if (at < 0) {
      report.Warn(At(koreanPath, k.line) + "Korean cue " + std::to_string(k.number) + " (" + Span(k) + ") " +
                  Quote(k.text) + " overlaps no English cue; left out");
      continue;
    }
    partners[size_t(at)].push_back(&k);
  }
  for (size_t n = 0; n < english.size(); ++n) {
    if (partners[n].empty()) {
      report.Warn(At(englishPath, english[n].line) + "English cue " + std::to_string(english[n].number) + " (" +
                  Span(english[n]) + ") " + Quote(english[n].text) +
                  " overlaps no Korean cue; its Korean caption stays empty");
      continue;
    }
    std::vector<std::string> texts;
    // One English cue can receive several Korean ones; their texts are joined in the order of the
    // Korean list.
    for (const Cue* k : partners[n]) texts.push_back(k->text);
    captions[n].korean = JoinWords(texts);
  }
  return captions;
}

bool ReadSpeakers(const std::string& path, std::vector<Caption>& captions, Report& report) {
  std::vector<std::string> lines;
  if (!ReadTextLines(path, false, report, &lines)) return false;
  std::map<int, size_t> byNumber;
  // Cue numbers come from the file and positions from the time order, so a number has to be looked
  // up and cannot serve as an index.
  for (size_t n = 0; n < captions.size(); ++n) byNumber[captions[n].englishCue] = n;
  std::map<int, int> namedAt;  // cue -> line
  bool ok = true;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    int first = 0, last = 0;
    const std::string name = tab == std::string::npos ? "" : Trim(line.substr(tab + 1));
    if (tab == std::string::npos || !ParseNumberRange(line.substr(0, tab), &first, &last) || name.empty()) {
      report.Error(At(path, int(n + 1)) + "expected \"CUE<TAB>NAME\" or \"FIRST-LAST<TAB>NAME\", found " + Quote(line));
      ok = false;
      continue;
    }
    for (int c = first; c <= last; ++c) {
      auto it = byNumber.find(c);
      if (it == byNumber.end()) {
        report.Error(At(path, int(n + 1)) + "the English subtitles have no cue " + std::to_string(c));
        ok = false;
        // The range ends at its first missing cue; otherwise 5-9999999 would add an error for each
        // number past the last cue.
        break;
      }
      if (namedAt.count(c)) {
        report.Error(At(path, int(n + 1)) + "cue " + std::to_string(c) + " already has its speaker on line " +
                     std::to_string(namedAt[c]));
        ok = false;
        continue;
      }
      namedAt[c] = int(n + 1);
      // Names are entered as they are read, so the captions may be partly filled when the function
      // returns false.
      captions[it->second].speaker = name;
    }
  }
  return ok;
}

bool ReadPractice(const std::string& path, const std::vector<Caption>& captions, Report& report,
                  std::vector<int>* practice) {
  std::vector<std::string> lines;
  if (!ReadTextLines(path, false, report, &lines)) return false;
  std::map<int, int> byNumber;
  for (size_t n = 0; n < captions.size(); ++n) byNumber[captions[n].englishCue] = int(n);
  // Cues listed so far, by number. A repeated one is passed over with a warning and does not make
  // the function fail, while the list keeps the order of the file.
  std::set<int> seen;
  bool ok = true;
  practice->clear();
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    int first = 0, last = 0;
    if (!ParseNumberRange(line, &first, &last)) {
      report.Error(At(path, int(n + 1)) + "expected a cue number or \"FIRST-LAST\", found " + Quote(line));
      ok = false;
      continue;
    }
    for (int c = first; c <= last; ++c) {
      auto it = byNumber.find(c);
      if (it == byNumber.end()) {
        report.Error(At(path, int(n + 1)) + "the English subtitles have no cue " + std::to_string(c));
        ok = false;
        break;
      }
      if (!seen.insert(c).second) {
        report.Warn(At(path, int(n + 1)) + "cue " + std::to_string(c) + " is listed twice; offered once");
        continue;
      }
      practice->push_back(it->second);
    }
  }
  return ok;
}

std::vector<DiscPart> PlanDisc(const std::vector<Caption>& captions, const DiscOptions& options, Report& report) {
  std::vector<DiscPart> parts(options.splitAt > 0 ? 2 : 1);
  std::vector<int> partOf(captions.size(), 0);
  for (size_t n = 0; n < captions.size(); ++n) {
    const Caption& c = captions[n];
    if (options.splitAt > 0 && c.start < options.splitAt && c.end > options.splitAt)
      report.Error("English cue " + std::to_string(c.englishCue) + " (" + FormatTime(c.start) + " --> " +
                   FormatTime(c.end) + ") runs across the split at " + FormatTime(options.splitAt) +
                   "; split between two cues");
    // A cue that starts exactly at the split belongs to part 2, and one that ends there to part 1.
    // One that runs across has had its error and is still put in part 1, so planning can go on and
    // report more.
    partOf[n] = options.splitAt > 0 && c.start >= options.splitAt ? 1 : 0;
  }
  std::string title;
  std::string bad;
  if (!ToCp949(options.title, &title, &bad)) report.Error("the title holds \"" + bad + "\", which code page 949 cannot hold");

  // Positions within each part, for the practice list.
  std::vector<int> index(captions.size());
  std::vector<int> counts(parts.size(), 0);
  // Positions restart in each part: four captions in parts 1, 1, 2, 2 get the indexes 0, 1, 0, 1,
  // and both counts end at 2.
  for (size_t n = 0; n < captions.size(); ++n) index[n] = counts[size_t(partOf[n])]++;
  for (size_t p = 0; p < parts.size(); ++p)
    if (counts[p] == 0) report.Error("part " + std::to_string(p + 1) + " of the film has no captions");

  const int32_t slots = int32_t(captions.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    DiscPart& part = parts[p];
    part.number = int(p + 1);
    part.filmStart = p == 1 ? options.splitAt : 0;
    part.filmEnd = p == 0 && parts.size() == 2 ? options.splitAt : 0;
    tv::CaptionFileContent& c = part.content;
    // The score key fills the upper 16 bits and the part number the lower ones: key 0x1234 and
    // part 2 give 0x12340002. The parts of one film thus share the key.
    c.Header.MovieId = options.scoreKey << 16 | uint32_t(part.number);
    // Both parts announce the slots of the whole film, and the second starts after those of the
    // first: with 40 and 60 captions the count is 100 in both and the bases are 0 and 40.
    c.Header.ScoreSlotCount = slots;
    c.Header.ScoreSlotBase = p == 1 ? counts[0] : 0;
    c.Title = parts.size() == 2 ? title + " - Part " + std::to_string(part.number) : title;
    c.Languages = {0, 1};
    // Made anew for each part, so role numbers start at 0 again and a speaker heard in both parts
    // may have a different number in each.
    std::map<std::string, int> roles;  // speaker (UTF-8) -> role number
    for (size_t n = 0; n < captions.size(); ++n) {
      if (partOf[n] != int(p)) continue;
      const Caption& cap = captions[n];
      const std::string where = "English cue " + std::to_string(cap.englishCue) + ": ";
      std::string english, korean, name;
      if (!ToCp949(cap.english, &english, &bad))
        report.Error(where + "the English text holds \"" + bad + "\", which code page 949 cannot hold");
      if (!ToCp949(cap.korean, &korean, &bad))
        report.Error(where + "the Korean text holds \"" + bad + "\", which code page 949 cannot hold");
      const int32_t at = int32_t(c.Captions.size());
      // Times count from the start of the part: with a split at 3600 s, a cue at 3605 s starts at
      // 5. The texts stand in the order English, Korean.
      c.Captions.push_back({-1, cap.start - part.filmStart, cap.end - part.filmStart, {english, korean}});
      // One sentence is added for each caption, even an empty one, so sentences[n] belongs to
      // Captions[n]; the practice list below relies on it.
      part.sentences.push_back(tv::board::NormalizeSentence(english));
      if (part.sentences.back().empty())
        report.Warn(where + Quote(cap.english) + " has no words to say; it cannot be recognised");
      else if (part.sentences.back().size() > tv::board::GRAMMAR_MAX_SENTENCE_BYTES)
        report.Error(where + "the sentence to say is " + std::to_string(part.sentences.back().size()) +
                     " bytes long; the player takes at most " +
                     std::to_string(tv::board::GRAMMAR_MAX_SENTENCE_BYTES) + ": split the cue");
      if (!cap.speaker.empty()) {
        auto it = roles.find(cap.speaker);
        if (it == roles.end()) {
          if (!ToCp949(cap.speaker, &name, &bad))
            report.Error(where + "the speaker's name holds \"" + bad + "\", which code page 949 cannot hold");
          // The new role number is the size of RoleBase before the entry is added. RolePlays grows
          // in step with it, so the number is also the index used below.
          it = roles.emplace(cap.speaker, int(c.RoleBase.size())).first;
          c.RoleBase.push_back({it->second, name});
          c.RolePlays.push_back({it->second, "", {}});
        }
        c.RolePlays[size_t(it->second)].Captions.push_back(at);
      }
    }
    if (options.hasPractice) {
      // The given list counts over the whole film; index turns its entries into positions within
      // this part, in the order they were listed.
      for (int n : options.practice)
        if (partOf[size_t(n)] == int(p)) c.PracticeSentences.push_back(index[size_t(n)]);
    } else {
      for (size_t n = 0; n < part.sentences.size(); ++n)
        if (!part.sentences[n].empty()) c.PracticeSentences.push_back(int32_t(n));
    }
  }
  return parts;
}

// A 32-bit FNV-1a hash of the title's bytes, folded to 16 bits by XOR of its halves so that it
// fits above the part number in MovieId. The same title gives the same key, but two titles can
// share one. A result of 0 is changed to 1, so 0 is not returned.
uint32_t ScoreKeyOfTitle(const std::string& title) {
  uint32_t h = 2166136261u;
  for (unsigned char c : title) h = (h ^ c) * 16777619u;
  const uint32_t key = (h >> 16) ^ (h & 0xFFFF);
  return key == 0 ? 1 : key;
}

// Takes S, M:S or H:M:S, with a fraction allowed in the last field alone: "1:30.5" gives 90.5.
// Unlike in ParseCueTime, fields may go over 59, so "1:75" is 135 seconds.
bool ParseSeconds(const std::string& text, double* seconds) {
  if (text.empty() || text.size() > 20) return false;
  double value = 0;
  size_t start = 0;
  int fields = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ':') continue;
    const std::string f = text.substr(start, i - start);
    start = i + 1;
    ++fields;
    if (f.empty() || f.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(f.begin(), f.end(), '.') > 1 || f == ".")
      return false;
    if (i < text.size() && f.find('.') != std::string::npos) return false;  // only seconds have a fraction
    value = value * 60 + std::stod(f);
  }
  if (fields > 3) return false;
  *seconds = value;
  return std::isfinite(value);
}

}  // namespace mkdisc
