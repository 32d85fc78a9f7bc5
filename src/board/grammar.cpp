/*
 * Turns free text into plain lower-case words and keeps lists of such sentences in a checksummed
 * text file. Normalising spells digits out, so "21" and "twenty-one" both give "twenty one".
 * Writing goes through the limit check, the formatter and a trial parse before the disk is
 * touched; reading goes through the same parser. Both directions share one test for permitted
 * bytes, so a change to the format or the character set has to suit the normaliser, the formatter,
 * the limit check and the parser together.
 */
#include "board/grammar.h"

#include "base/file_util.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tv::board {
namespace {

const char* const ONES[] = {"zero",    "one",     "two",       "three",    "four",
                            "five",    "six",     "seven",     "eight",    "nine",
                            "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                            "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two entries stay empty because numbers below twenty are taken from ONES.
const char* const TENS[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy",
                            "eighty", "ninety"};

// Skipping empty words keeps single spaces between words and none at the ends, even when a group
// of digits contributes nothing.
void Append(std::string* out, const std::string& word) {
  if (word.empty()) return;
  if (!out->empty()) *out += ' ';
  *out += word;
}

// Expects 0 to 999: 342 gives "three hundred forty two", with no "and" or hyphen. Zero gives
// "zero", so SpellNumber leaves out groups that are zero.
std::string BelowThousand(unsigned n) {
  std::string out;
  if (n >= 100) {
    Append(&out, ONES[n / 100]);
    Append(&out, "hundred");
    n %= 100;
    if (n == 0) return out;
  }
  if (n < 20) {
    Append(&out, ONES[n]);
  } else {
    Append(&out, TENS[n / 10]);
    if (n % 10) Append(&out, ONES[n % 10]);
  }
  return out;
}

// Only the last word changes: "twenty one" becomes "twenty first", "twenty" becomes "twentieth"
// and "one hundred" becomes "one hundredth".
std::string Ordinal(const std::string& cardinal) {
  size_t sp = cardinal.rfind(' ');
  std::string head = sp == std::string::npos ? "" : cardinal.substr(0, sp + 1);
  std::string last = sp == std::string::npos ? cardinal : cardinal.substr(sp + 1);
  static const struct { const char* from; const char* to; } IRREGULAR[] = {
      {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  for (const auto& r : IRREGULAR)
    if (last == r.from) return head + r.to;
  if (!last.empty() && last.back() == 'y') return head + last.substr(0, last.size() - 1) + "ieth";
  return head + last + "th";
}

// The multiplication is meant to wrap at 32 bits. Bytes are taken as unsigned so that the sum does
// not depend on whether char is signed.
uint32_t Fnv1a(std::string_view data) {
  uint32_t h = 2166136261u;
  for (unsigned char c : data) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

bool IsWordByte(char c) { return (c >= 'a' && c <= 'z') || c == '\''; }

}  // namespace

// Splits n into groups of three digits, lowest first, and joins them from the highest. 1000005
// leaves the thousands group empty and gives "one million five". Seven groups hold any 64-bit
// value.
std::string SpellNumber(unsigned long long n) {
  if (n == 0) return "zero";
  static const char* const SCALES[] = {"", "thousand", "million", "billion", "trillion",
                                       "quadrillion", "quintillion"};
  std::string groups[7];
  int g = 0;
  while (n > 0 && g < 7) {
    unsigned part = unsigned(n % 1000);
    if (part) {
      groups[g] = BelowThousand(part);
      if (g) groups[g] += std::string(" ") + SCALES[g];
    }
    n /= 1000;
    ++g;
  }
  std::string out;
  for (int i = g - 1; i >= 0; --i) Append(&out, groups[i]);
  return out;
}

std::string NormalizeSentence(std::string_view text) {
  std::string out;
  std::string word;
  auto flush = [&]() {
    // Apostrophes only inside a word ("don't"), not as quotes around it.
    size_t b = word.find_first_not_of('\'');
    size_t e = word.find_last_not_of('\'');
    if (b != std::string::npos) Append(&out, word.substr(b, e - b + 1));
    word.clear();
  };
  auto digitAt = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      // A number ends the word before it, so "room12" becomes "room twelve".
      flush();
      unsigned long long n = 0;
      bool overflow = false;
      size_t start = i;
      while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ',')) {
        // "1,000" is one number; a comma not followed by three digits ends it.
        if (text[i] == ',') {
          // Exactly three digits must follow: "1,0000" stops at the comma and is read as "one" and
          // then "zero".
          if (digitAt(i + 1) && digitAt(i + 2) && digitAt(i + 3) && !digitAt(i + 4)) {
            ++i;
            continue;
          }
          break;
        }
        // Tested before the multiplication, so values of up to 16 digits are still spelled as
        // numbers. Once the flag is set n may wrap, since it is no longer used.
        if (n > 999999999999999ull) overflow = true;
        n = n * 10 + unsigned(text[i] - '0');
        ++i;
      }
      std::string spoken;
      if (overflow) {
        // Too long for a number, so the digits are read one by one from the text, leading zeros
        // included.
        for (size_t k = start; k < i; ++k)
          if (text[k] != ',') Append(&spoken, ONES[text[k] - '0']);
      } else {
        spoken = SpellNumber(n);
      }
      // Ordinal suffixes: 1st, 2nd, 3rd, 4th.
      if (i + 2 <= text.size()) {
        std::string suf;
        suf += char(std::tolower((unsigned char)text[i]));
        suf += char(std::tolower((unsigned char)text[i + 1]));
        // The suffix must end the word: "3rd" gives "third", but "3rds" gives "three rds".
        bool end = i + 2 == text.size() || !std::isalpha((unsigned char)text[i + 2]);
        if (end && (suf == "st" || suf == "nd" || suf == "rd" || suf == "th") && !overflow) {
          spoken = Ordinal(spoken);
          i += 2;
        }
      }
      Append(&out, spoken);
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (IsWordByte(c)) {
      word.push_back(c);
    } else {
      // Any other byte, including each byte of a non-ASCII character, separates words.
      flush();
    }
    ++i;
  }
  flush();
  return out;
}

// Writes the header, the count and one "index, tab, sentence" line each, then a checksum over all
// of that. It checks nothing itself; a tab or newline within a sentence would break the line
// layout.
std::string FormatGrammar(const std::vector<std::string>& sentences) {
  std::string body = std::string(GRAMMAR_MAGIC) + "\n";
  body += "count " + std::to_string(sentences.size()) + "\n";
  for (size_t i = 0; i < sentences.size(); ++i) {
    body += std::to_string(i) + "\t" + sentences[i] + "\n";
  }
  char sum[32];
  std::snprintf(sum, sizeof sum, "checksum %08x\n", Fnv1a(body));
  return body + sum;
}

// Succeeds only if the whole text matches the format. The output is cleared first and filled line
// by line, so after a failure it may hold the first few sentences and must not be used.
bool ParseGrammar(std::string_view text, std::vector<std::string>* sentences,
                  std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  sentences->clear();
  if (text.size() > GRAMMAR_MAX_BYTES) return fail("grammar file too large");
  std::string magic = std::string(GRAMMAR_MAGIC) + "\n";
  if (text.substr(0, magic.size()) != magic) return fail("not a Talvenor grammar file");
  // The checksum line closes the file and covers every byte before it.
  size_t sumPos = text.rfind("checksum ");
  if (sumPos == std::string_view::npos || (sumPos > 0 && text[sumPos - 1] != '\n'))
    return fail("grammar file damaged (no checksum)");
  std::string_view sumLine = text.substr(sumPos + 9);
  // Eight lower-case hex digits and a newline, with nothing after them.
  if (sumLine.size() != 9 || sumLine[8] != '\n') return fail("grammar file damaged (checksum)");
  unsigned stored = 0;
  for (int k = 0; k < 8; ++k) {
    char c = sumLine[size_t(k)];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return fail("grammar file damaged (checksum)");
    stored = stored * 16 + unsigned(v);
  }
  std::string_view body = text.substr(0, sumPos);
  if (Fnv1a(body) != stored) return fail("grammar file damaged (checksum mismatch)");

  size_t pos = magic.size();
  // Yields the next body line without its newline; a last line lacking one counts as missing.
  auto nextLine = [&](std::string_view* line) {
    if (pos >= body.size()) return false;
    size_t nl = body.find('\n', pos);
    if (nl == std::string_view::npos) return false;
    *line = body.substr(pos, nl - pos);
    pos = nl + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(&line) || line.substr(0, 6) != "count ") return fail("grammar file damaged (count)");
  size_t count = 0;
  std::string_view digits = line.substr(6);
  // At most seven digits keeps the sum below from overflowing, and refusing leading zeros leaves
  // one spelling per count.
  if (digits.empty() || digits.size() > 7 || (digits.size() > 1 && digits[0] == '0'))
    return fail("grammar file damaged (count)");
  for (char c : digits) {
    if (c < '0' || c > '9') return fail("grammar file damaged (count)");
    count = count * 10 + size_t(c - '0');
  }
  if (count > GRAMMAR_MAX_SENTENCES) return fail("grammar file has too many sentences");
  for (size_t i = 0; i < count; ++i) {
    if (!nextLine(&line)) return fail("grammar file damaged (truncated)");
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.substr(0, tab) != std::to_string(i))
      return fail("grammar file damaged (line " + std::to_string(i + 3) + ")");
    std::string_view sentence = line.substr(tab + 1);
    if (sentence.size() > GRAMMAR_MAX_SENTENCE_BYTES)
      return fail("grammar file damaged (sentence too long)");
    for (char c : sentence)
      if (!IsWordByte(c) && c != ' ') return fail("grammar file damaged (bad character)");
    sentences->emplace_back(sentence);
  }
  // Lines beyond the stated count are refused too.
  if (pos != body.size()) return fail("grammar file damaged (extra lines)");
  return true;
}

bool LoadGrammarFile(const std::string& path, std::vector<std::string>* sentences,
                     std::string* error) {
  std::string bytes;
  if (!tv::ReadFileBytes(path, bytes, GRAMMAR_MAX_BYTES)) {
    if (error) *error = path + ": cannot read the grammar file";
    return false;
  }
  std::string why;
  if (!ParseGrammar(bytes, sentences, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

// Applies the parser's limits beforehand, so the error can name the offending sentence by its
// index from 0.
bool GrammarWithinLimits(const std::vector<std::string>& sentences, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (sentences.size() > GRAMMAR_MAX_SENTENCES)
    return fail("too many sentences (" + std::to_string(sentences.size()) + "; at most " +
                std::to_string(GRAMMAR_MAX_SENTENCES) + ")");
  size_t bytes = 64;  // magic, count and checksum lines
  for (size_t i = 0; i < sentences.size(); ++i) {
    const std::string& sentence = sentences[i];
    if (sentence.size() > GRAMMAR_MAX_SENTENCE_BYTES)
      return fail("sentence " + std::to_string(i) + " is too long (" + std::to_string(sentence.size()) +
                  " bytes; at most " + std::to_string(GRAMMAR_MAX_SENTENCE_BYTES) + ")");
    for (char c : sentence)
      if (!IsWordByte(c) && c != ' ') return fail("sentence " + std::to_string(i) + " holds a character a grammar cannot");
    // Ten bytes cover the tab, the newline and an index of up to eight digits. Sentence 12 with 20
    // bytes takes 24 and is counted as 30, so the estimate errs on the high side.
    bytes += sentence.size() + 10;
  }
  if (bytes > GRAMMAR_MAX_BYTES) return fail("the grammar would be larger than its limit");
  return true;
}

bool SaveGrammarFile(const std::string& path, const std::vector<std::string>& sentences,
                     std::string* error) {
  // The player refuses what its reader refuses; never write such a file.
  if (!GrammarWithinLimits(sentences, error)) return false;
  // The text is parsed back in memory first; if that fails, whatever is already at path stays
  // untouched.
  const std::string text = FormatGrammar(sentences);
  std::vector<std::string> back;
  std::string why;
  if (!ParseGrammar(text, &back, &why)) {
    if (error) *error = why;
    return false;
  }
  return tv::WriteFileAtomic(path, text, error);
}

}  // namespace tv::board
