#pragma once
// The HTML page of a film's captions, as it is saved or handed to printing. The page is
// code page 949 bytes with CR LF line breaks; the film's own texts are inserted with
// &, < and > written as entities, everything else is fixed. No Qt: the bytes are the
// behaviour, and they are tested as bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

class CCaptionData;

struct CaptionPageChoice {
  uint32_t from = 1;  // first caption number, 1-based
  uint32_t to = 0;    // last caption number, inclusive
  bool english = true;
  bool korean = true;
};

// &, < and > as entities; every other byte as it is. CP949 never uses these three
// bytes inside a two-byte character, so the bytes can be scanned one by one.
std::string EscapePageText(std::string_view text);

// The whole page: the film's title, then one table per caption from choice.from to
// choice.to (as far as the film has captions), each numbered with the caption's own
// number.
std::string BuildCaptionPage(const CCaptionData& captions, const CaptionPageChoice& choice);

// The file name the learner's choice in the save dialog comes to: "notes" becomes
// "notes.htm"; a name with any extension ("notes.txt") stays as it is.
std::string PageFileName(const std::string& chosen);

// Replaces the file with the page through a temporary file in the same folder, so a
// failure never leaves half a page. False when the folder cannot be written.
bool WriteCaptionPage(const std::string& path, std::string_view page, std::string* error = nullptr);

}  // namespace tv
