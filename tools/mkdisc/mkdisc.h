#pragma once
// The text side of talvenor-mkdisc: subtitle files (SRT, WebVTT) and the teacher's
// speaker and practice lists read into cues, English and Korean cues paired by time,
// and the caption files and grammars of one or two film parts planned from them.
// Every problem found goes into a Report with the file and line it came from, so the
// teacher sees all of them at once and nothing is written when one is an error.

#include <cstdint>
#include <string>
#include <vector>

#include "captions/caption_file.h"

namespace mkdisc {

struct Report {
  enum Level { NOTE, WARNING, ERROR };
  struct Item {
    Level level;
    std::string text;  // "FILE:LINE: what", UTF-8
  };
  std::vector<Item> items;

  void Note(std::string text) { items.push_back({NOTE, std::move(text)}); }
  void Warn(std::string text) { items.push_back({WARNING, std::move(text)}); }
  void Error(std::string text) { items.push_back({ERROR, std::move(text)}); }
  bool HasErrors() const;
  // One line per item: "error: ...", "warning: ...", "note: ...".
  std::string Format() const;
};

// A text file decoded to UTF-8 lines: a UTF-8 byte-order mark is dropped and CR LF (or
// a lone CR) ends a line, both with a note; UTF-16 and bytes that are not UTF-8 are
// errors naming the line (with cp949 set, the file is read as code page 949 instead).
// False when the file cannot be used.
bool ReadTextLines(const std::string& path, bool cp949, Report& report,
                   std::vector<std::string>* lines);

struct Cue {
  int number = 0;  // position in its file, from 1 (what an SRT shows above the cue)
  int line = 0;    // line of its time line
  double start = 0, end = 0;
  std::string text;   // UTF-8, markup removed, lines joined by a space
  std::string voice;  // WebVTT <v Name>, when given
};

// "00:01:02,500" (SRT) or "01:02.500" / "00:01:02.500" (WebVTT) to seconds; false when
// the text is not such a time.
bool ParseCueTime(const std::string& text, double* seconds);

// Reads an SRT or WebVTT file (WebVTT when it starts with "WEBVTT"). Cues without text,
// cues that end before they start, cues that overlap each other and damaged time lines
// are errors; cues out of order are put in time order with a note.
bool ReadSubtitles(const std::string& path, bool cp949, Report& report, std::vector<Cue>* cues);

// Typographic quotes, dashes, ellipses and no-break spaces to ASCII, so the English
// line keeps its words for the recogniser ("don’t" stays "don't").
std::string PlainPunctuation(const std::string& utf8);

struct Caption {
  int englishCue = 0;  // number of its English cue
  double start = 0, end = 0;
  std::string english, korean;  // UTF-8
  std::string speaker;          // empty: nobody in role-play
};

// One caption per English cue, with the text of every Korean cue that overlaps it most
// (several joined in time order). Cues of either language that found no partner are
// reported as warnings; a Korean cue without partner is left out.
std::vector<Caption> PairCues(const std::vector<Cue>& english, const std::vector<Cue>& korean,
                              const std::string& englishPath, const std::string& koreanPath,
                              Report& report);

// Speakers: lines "CUE<TAB>NAME" or "FIRST-LAST<TAB>NAME" (English cue numbers), '#'
// comments and blank lines. Overrides WebVTT voices. Names the same are one character.
bool ReadSpeakers(const std::string& path, std::vector<Caption>& captions, Report& report);

// Practice sentences: lines "CUE" or "FIRST-LAST" (English cue numbers), '#' comments.
// Returns the caption positions in the order listed.
bool ReadPractice(const std::string& path, const std::vector<Caption>& captions, Report& report,
                  std::vector<int>* practice);

struct DiscOptions {
  std::string title;         // UTF-8
  uint32_t scoreKey = 0;     // 1..65535
  double splitAt = 0;        // 0: one part
  bool hasPractice = false;  // practice holds the teacher's list
  std::vector<int> practice; // caption positions
};

struct DiscPart {
  int number = 1;
  double filmStart = 0, filmEnd = 0;  // filmEnd 0: to the end of the film
  tv::CaptionFileContent content;
  std::vector<std::string> sentences;  // the grammar, one per caption
};

// Splits the captions into parts and builds each part's caption file content (CP949
// texts, characters in the order of their first line, score slots shared by both
// parts under one key) and grammar. Texts CP949 cannot hold and a split inside a cue
// are errors.
std::vector<DiscPart> PlanDisc(const std::vector<Caption>& captions, const DiscOptions& options,
                               Report& report);

// The score key a title gets when none is given: a 16-bit hash, never 0.
uint32_t ScoreKeyOfTitle(const std::string& title);

// "90", "90.5", "1:30", "1:02:03.5" to seconds.
bool ParseSeconds(const std::string& text, double* seconds);

}  // namespace mkdisc
