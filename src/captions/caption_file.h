#pragma once
// The ".c42" caption file: a 36-byte header of nine little-endian 32-bit words, then a
// flat stream of 32-bit tags, each followed by the payload of its kind. Brackets mark
// lists and units; typed fields inside a unit carry the values. The reader is driven by
// the tags alone: it checks no nesting or order and skips unknown tags.
//
// Reading:  CCaptionData::Load (caption_data.h) opens a file and runs ReadCaptionStream.
// Writing:  fill a CaptionFileContent and call BuildCaptionFile (bytes) or
//           WriteCaptionFile (a file, written atomically). Tests of other subsystems
//           make their fixtures this way, e.g.
//
//             tv::CaptionFileContent c;
//             c.Header.MovieId = 0x00420001;
//             c.Title = "Film";
//             c.Captions.push_back({-1, 1.0, 3.0, {"Hello.", "\xBE\xC8\xB3\xE7."}});
//             c.RoleBase.push_back({0, "Ann"});
//             c.RolePlays.push_back({0, "", {0}});
//             tv::WriteCaptionFile(dir + "/capt01.c42", c);

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "captions/caption_data.h"

namespace tv {

// ---- Layout ---------------------------------------------------------------------------

constexpr size_t CAPTION_HEADER_SIZE = 36;
// Byte offsets of the header words the model keeps.
constexpr size_t CAPTION_HEADER_ROLEMODE = 8;
constexpr size_t CAPTION_HEADER_ROLEMODEEXT = 12;
constexpr size_t CAPTION_HEADER_MOVIEID = 20;
constexpr size_t CAPTION_HEADER_SCORESLOTCOUNT = 24;
constexpr size_t CAPTION_HEADER_SCORESLOTBASE = 32;

// Kinds of list and unit.
enum CaptionKind : uint32_t {
  CK_NONE = 0,
  CK_TITLE = 1,
  CK_LANGUAGE = 2,
  CK_CAPTION = 3,
  CK_ROLEPLAY = 4,
  CK_SCENE = 5,
  CK_PRACTICE = 6,
  CK_ROLEBASE = 7,
};

constexpr uint32_t FU_BEGIN_LIST_BASE = 0xFB1B1000;  // + kind
constexpr uint32_t FU_END_LIST_BASE = 0xFB1E1100;
constexpr uint32_t FU_BEGIN_UNIT_BASE = 0xFB2B2000;
constexpr uint32_t FU_END_UNIT_BASE = 0xFB2E2100;

constexpr uint32_t FU_BEGIN_TITLE_LIST = FU_BEGIN_LIST_BASE + CK_TITLE;
constexpr uint32_t FU_BEGIN_LANGUAGE_LIST = FU_BEGIN_LIST_BASE + CK_LANGUAGE;
constexpr uint32_t FU_BEGIN_CAPTION_LIST = FU_BEGIN_LIST_BASE + CK_CAPTION;
constexpr uint32_t FU_BEGIN_ROLEPLAY_LIST = FU_BEGIN_LIST_BASE + CK_ROLEPLAY;
constexpr uint32_t FU_BEGIN_SCENE_LIST = FU_BEGIN_LIST_BASE + CK_SCENE;
constexpr uint32_t FU_BEGIN_PRACTICE_LIST = FU_BEGIN_LIST_BASE + CK_PRACTICE;
constexpr uint32_t FU_BEGIN_ROLEBASE_LIST = FU_BEGIN_LIST_BASE + CK_ROLEBASE;
constexpr uint32_t FU_END_TITLE_LIST = FU_END_LIST_BASE + CK_TITLE;
constexpr uint32_t FU_END_LANGUAGE_LIST = FU_END_LIST_BASE + CK_LANGUAGE;
constexpr uint32_t FU_END_CAPTION_LIST = FU_END_LIST_BASE + CK_CAPTION;
constexpr uint32_t FU_END_ROLEPLAY_LIST = FU_END_LIST_BASE + CK_ROLEPLAY;
constexpr uint32_t FU_END_SCENE_LIST = FU_END_LIST_BASE + CK_SCENE;
constexpr uint32_t FU_END_PRACTICE_LIST = FU_END_LIST_BASE + CK_PRACTICE;
constexpr uint32_t FU_END_ROLEBASE_LIST = FU_END_LIST_BASE + CK_ROLEBASE;
constexpr uint32_t FU_BEGIN_TITLE_UNIT = FU_BEGIN_UNIT_BASE + CK_TITLE;
constexpr uint32_t FU_BEGIN_LANGUAGE_UNIT = FU_BEGIN_UNIT_BASE + CK_LANGUAGE;
constexpr uint32_t FU_BEGIN_CAPTION_UNIT = FU_BEGIN_UNIT_BASE + CK_CAPTION;
constexpr uint32_t FU_BEGIN_ROLEPLAY_UNIT = FU_BEGIN_UNIT_BASE + CK_ROLEPLAY;
constexpr uint32_t FU_BEGIN_SCENE_UNIT = FU_BEGIN_UNIT_BASE + CK_SCENE;
constexpr uint32_t FU_BEGIN_PRACTICE_UNIT = FU_BEGIN_UNIT_BASE + CK_PRACTICE;
constexpr uint32_t FU_BEGIN_ROLEBASE_UNIT = FU_BEGIN_UNIT_BASE + CK_ROLEBASE;
constexpr uint32_t FU_END_TITLE_UNIT = FU_END_UNIT_BASE + CK_TITLE;
constexpr uint32_t FU_END_LANGUAGE_UNIT = FU_END_UNIT_BASE + CK_LANGUAGE;
constexpr uint32_t FU_END_CAPTION_UNIT = FU_END_UNIT_BASE + CK_CAPTION;
constexpr uint32_t FU_END_ROLEPLAY_UNIT = FU_END_UNIT_BASE + CK_ROLEPLAY;
constexpr uint32_t FU_END_SCENE_UNIT = FU_END_UNIT_BASE + CK_SCENE;
constexpr uint32_t FU_END_PRACTICE_UNIT = FU_END_UNIT_BASE + CK_PRACTICE;
constexpr uint32_t FU_END_ROLEBASE_UNIT = FU_END_UNIT_BASE + CK_ROLEBASE;

constexpr uint32_t FU_FIELD_SKIP = 0xFB303001;    // 4 bytes, always skipped
constexpr uint32_t FU_FIELD_MARK = 0xFB303002;    // no payload
constexpr uint32_t FU_FIELD_STRING = 0xFB303003;  // u32 length L, then L bytes
constexpr uint32_t FU_FIELD_INT = 0xFB303004;     // i32
constexpr uint32_t FU_FIELD_TIME = 0xFB303005;    // IEEE double, seconds
constexpr uint32_t FU_FIELD_ID = 0xFB303006;      // i32

// ---- Messages and the end of the program ------------------------------------------------

// The reader's messages (UTF-8) go to one handler; the default writes them to stderr.
// The player installs one that shows a message box (caption "Talvenor", OK button).
using CaptionMessageHandler = std::function<void(const std::string& text)>;
// A fatal data error ends the program through one handler; the default is std::exit.
// A test may install one that returns: the reading then stops where it was.
using CaptionExitHandler = std::function<void(int code)>;

// Each returns the handler it replaces; an empty function restores the default.
CaptionMessageHandler SetCaptionMessageHandler(CaptionMessageHandler handler);
CaptionExitHandler SetCaptionExitHandler(CaptionExitHandler handler);

void ShowCaptionMessage(const std::string& text);
// Shows text, then ends the program with exit code 1 (returns only when a test's exit
// handler returns).
void CaptionFatal(const std::string& text);

extern const char* const CAPTION_MSG_READ_FAILED;  // "캡션 파일을 읽을 수 없습니다."
extern const char* const CAPTION_MSG_NO_FILE_NAME;  // "파일 이름이 없습니다.\n"

// ---- Reading --------------------------------------------------------------------------

// Where the reader's bytes come from. Read has the semantics of a file read: it returns
// the count of bytes delivered (fewer than asked only at the end of the data), or -1
// when the read fails with nothing delivered. A failure is sticky: every later read
// fails too. Small reads are served from a buffer.
class CaptionByteSource {
 public:
  virtual ~CaptionByteSource() = default;
  CaptionByteSource(const CaptionByteSource&) = delete;
  CaptionByteSource& operator=(const CaptionByteSource&) = delete;

  long Read(void* dst, size_t n) {
    // Tags and numbers are nearly always inside the window.
    if (size_t(m_end - m_pos) >= n) {
      std::memcpy(dst, m_pos, n);
      m_pos += n;
      return long(n);
    }
    return ReadSlow(dst, n);
  }
  // Appends up to n bytes to out, growing it only by bytes that exist; returns the
  // count appended or -1 as Read.
  long ReadAppend(std::string& out, size_t n);
  // Reads n bytes into out (replacing it) and keeps them up to the first NUL.
  long ReadText(std::string& out, size_t n);

 protected:
  CaptionByteSource() = default;
  // Makes [begin, end) the current data; used by sources that hold their bytes.
  void SetWindow(const uint8_t* begin, const uint8_t* end) {
    m_pos = begin;
    m_end = end;
  }
  // Fills the window anew: returns false at the end of the data or on a failure
  // (then m_bFailed is set).
  virtual bool Refill() = 0;
  bool m_bFailed = false;

 private:
  bool Available();  // true when the window holds a byte (refilling when empty)
  long ReadSlow(void* dst, size_t n);
  const uint8_t* m_pos = nullptr;
  const uint8_t* m_end = nullptr;
};

// Bytes already in memory (tests, the fuzzer, tools). The bytes must outlive the source.
class MemoryByteSource final : public CaptionByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes);

 protected:
  bool Refill() override { return false; }
};

// An open file descriptor (not owned), read with large buffered reads. At most `limit`
// bytes are taken (the file's size when it was opened): a file that keeps growing, or
// a special file that never ends, still comes to an end.
class FileByteSource final : public CaptionByteSource {
 public:
  explicit FileByteSource(int fd, uint64_t limit = UINT64_MAX) : m_fd(fd), m_nLeft(limit) {}

 protected:
  bool Refill() override;

 private:
  static constexpr size_t BUFFER_SIZE = 64 * 1024;
  int m_fd;
  uint64_t m_nLeft;
  std::vector<uint8_t> m_buffer;
};

// What survives from one reading to the next within one run of the program: the time
// flag (the next TIME goes to Start, or to End when set), the scene flag (the next scene
// INT goes to Value1, or to Value2 when set) and the role counter of role-naming mode.
// Brackets and units do not reset the flags; only role-play and role-base list brackets
// reset the counter.
struct CaptionReaderCarry {
  bool m_bTimeToEnd = false;
  bool m_bSceneToValue2 = false;
  int32_t m_nRoleCounter = 0;
};
// The one carry of this process, used by CCaptionData::Load.
CaptionReaderCarry& ProcessCaptionReaderCarry();

struct CaptionReadResult {
  bool m_bFatal = false;  // a read error or exhausted memory ended the reading
  std::string m_message;  // the message to show for it
  // The file ended inside a tag or a payload, or inside a unit or a list: it was cut
  // (what was read before is kept).
  bool m_bCut = false;
};

// Reads a caption file from its first byte to its end, storing the header words into
// out.Header and appending records to out's lists (not emptied here; the title is
// replaced by a non-empty title string). Does not order the role-play list. On a fatal
// error it stops and says so; it never shows anything or ends the program itself.
//
// A string longer than the rest of the file takes the bytes that remain (the missing
// ones read as zero, so the text ends there) and the reading ends at the next tag.
// Strings met outside the units that hold strings are read and dropped.
CaptionReadResult ReadCaptionStream(CaptionByteSource& source, CaptionLists& out,
                                    CaptionReaderCarry& carry);

// ---- Writing --------------------------------------------------------------------------

struct CaptionFileRolePlay {
  int32_t Role = -1;     // written as the unit's ID (not in role-naming mode)
  std::string Name;      // role-naming mode: written as the unit's STRING instead
  std::vector<int32_t> Captions;
};

// The content of a caption file, in file order. Header.RoleNaming() selects how role-
// play units name their character. Strings are written as given (CP949 bytes).
struct CaptionFileContent {
  CaptionHeader Header;
  std::string Title;                  // one TITLE unit, left out when empty
  std::vector<int32_t> Languages;     // one LANGUAGE unit per code
  std::vector<CaptionUnit> Captions;  // TIME Start, TIME End, a STRING per text; Role unused
  std::vector<CaptionFileRolePlay> RolePlays;
  std::vector<RoleBaseUnit> RoleBase;  // ROLEBASE units (ID, STRING)
  std::vector<SceneUnit> Scenes;       // INT Value1, INT Value2, STRING Name
  std::vector<int32_t> PracticeSentences;  // one PRACTICE unit holding them all
};

// Lists are written in the order title, language, caption, role-play, scene, practice,
// role base; a list with no entries is left out.
std::string BuildCaptionFile(const CaptionFileContent& content);
bool WriteCaptionFile(const std::string& path, const CaptionFileContent& content,
                      std::string* error = nullptr);

// Low-level pieces for hand-made (also damaged) streams in tests.
void PutCaptionHeader(std::string& out, const CaptionHeader& header);
void PutTag(std::string& out, uint32_t tag);
void PutStringField(std::string& out, std::string_view text);
void PutIntField(std::string& out, int32_t value);
void PutIdField(std::string& out, int32_t value);
void PutTimeField(std::string& out, double seconds);

}  // namespace tv
