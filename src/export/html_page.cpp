#include "export/html_page.h"

#include <algorithm>

#include "base/file_util.h"
#include "captions/caption_data.h"

namespace tv {
namespace {

// "굴림" in code page 949, then what a Linux desktop has: Liberation Sans (Arial's
// metrics) for the Latin text and NanumGothic for the Hangul, so the page never falls
// back to a font without Hangul.
constexpr std::string_view PAGE_FONTS = "\xB1\xBC\xB8\xB2, Gulim, Liberation Sans, NanumGothic";

// The page's code page said in the page, so a browser in any locale reads the Korean
// text; "euc-kr" is the name browsers decode as code page 949.
constexpr std::string_view PAGE_HEAD =
    "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\"></head>";

// Each line break of the page is CR LF.
constexpr std::string_view NL = "\r\n";

}  // namespace

std::string EscapePageText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string BuildCaptionPage(const CCaptionData& captions, const CaptionPageChoice& choice) {
  std::string page;
  page += "<html>";
  page += PAGE_HEAD;
  page += "<body style=\"font-family: ";
  page += PAGE_FONTS;
  page += "; font-size: 9pt\">";
  page += NL;
  page += "<p>Movie Title : <b><u>";
  page += EscapePageText(captions.GetTitle());
  page += "</u></b></p>";
  page += NL;

  const int64_t count = captions.GetCaptionCount();
  // Caption number k is index k - 1; the rows stop at the last chosen number or the
  // film's last caption, whichever comes first.
  for (int64_t i = std::max<int64_t>(int64_t(choice.from) - 1, 0); i < int64_t(choice.to) && i < count;
       ++i) {
    const int32_t index = int32_t(i);
    page += "<table style=\"font-family: ";
    page += PAGE_FONTS;
    page += "; font-size: 9pt; border-top-width:1px; border-top-color:gray; border-top-style:dotted;\" "
            "border=\"0\" width=\"100%\">";
    page += NL;
    page += "<tr><td width=\"150\" valign=\"top\">";
    page += NL;
    page += "<p><b><font color=\"gray\">";
    page += std::to_string(i + 1);
    page += ")</font> ";
    page += EscapePageText(captions.GetCaptionRoleName(index));
    page += "</b></p></td><td><p>";
    page += NL;
    if (choice.english) {
      page += EscapePageText(captions.GetCaptionText(index, 0));
      page += NL;
    }
    if (choice.korean) {
      if (choice.english) page += "<br>";
      page += EscapePageText(captions.GetCaptionText(index, 1));
      page += NL;
    }
    page += "</p></td></tr></table>";
  }
  page += "</body></html>";
  return page;
}

std::string PageFileName(const std::string& chosen) {
  const size_t slash = chosen.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = chosen.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot >= nameStart && dot + 1 < chosen.size();
  return hasExtension ? chosen : chosen + ".htm";
}

bool WriteCaptionPage(const std::string& path, std::string_view page, std::string* error) {
  return WriteFileAtomic(path, page, error);
}

}  // namespace tv
