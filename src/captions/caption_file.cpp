/*
 * Reads and writes the tagged binary caption format and shows the messages that reading can raise.
 * ReadCaptionStream takes the header, then one 32-bit tag after another until the source ends; the
 * unit last begun decides where a field goes, and a finished record moves to the output lists at
 * its end tag. Bytes come through a window that Refill renews, and a read error surfaces once the
 * bytes before it are used up. Some counters and flags live in a carry passed in by the caller, so
 * they can outlast one reading. BuildCaptionFile writes fields in the order the reader relies on.
 */
#include "captions/caption_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "base/byte_io.h"
#include "base/file_util.h"

namespace tv {

// ---- Messages ---------------------------------------------------------------------------

const char* const CAPTION_MSG_READ_FAILED = "캡션 파일을 읽을 수 없습니다.";
const char* const CAPTION_MSG_NO_FILE_NAME = "파일 이름이 없습니다.\n";

namespace {

// Built on first use, so a handler can be set even while other static objects are being
// initialised. An empty handler selects the default behaviour.
CaptionMessageHandler& MessageHandler() {
  static CaptionMessageHandler handler;
  return handler;
}
CaptionExitHandler& ExitHandler() {
  static CaptionExitHandler handler;
  return handler;
}

}  // namespace

// Hands back the handler it replaces, so a caller can put it back afterwards.
CaptionMessageHandler SetCaptionMessageHandler(CaptionMessageHandler handler) {
  CaptionMessageHandler old = std::move(MessageHandler());
  MessageHandler() = std::move(handler);
  return old;
}

CaptionExitHandler SetCaptionExitHandler(CaptionExitHandler handler) {
  CaptionExitHandler old = std::move(ExitHandler());
  ExitHandler() = std::move(handler);
  return old;
}

void ShowCaptionMessage(const std::string& text) {
  if (MessageHandler()) {
    MessageHandler()(text);
    return;
  }
  // Without a handler the text goes to stderr, ending in exactly the newline it has or in one
  // added here; a handler gets the text unchanged.
  std::fputs(text.c_str(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Can return when an exit handler is set and itself returns. The caller then carries on:
// CCaptionData::LoadFromSource still orders the role-play units that were read.
void CaptionFatal(const std::string& text) {
  ShowCaptionMessage(text);
  if (ExitHandler()) {
    ExitHandler()(1);
    return;
  }
  std::exit(1);
}

// ---- Byte sources -----------------------------------------------------------------------

bool CaptionByteSource::Available() {
  if (m_pos != m_end) return true;
  // A failure is lasting: once the window is used up, no further refill is tried.
  if (m_bFailed) return false;
  return Refill() && m_pos != m_end;
}

long CaptionByteSource::ReadSlow(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t got = 0;
  while (got < n && Available()) {
    size_t take = std::min(n - got, size_t(m_end - m_pos));
    std::memcpy(out + got, m_pos, take);
    m_pos += take;
    got += take;
  }
  // Bytes got before a failure are returned as a short count; the next read, which gets nothing,
  // returns -1. With 3 of 4 bytes read before the error, this gives 3 and then -1.
  if (got == 0 && n > 0 && m_bFailed) return -1;
  return long(got);
}

long CaptionByteSource::ReadAppend(std::string& out, size_t n) {
  size_t got = 0;
  while (got < n && Available()) {
    size_t take = std::min(n - got, size_t(m_end - m_pos));
    out.append(reinterpret_cast<const char*>(m_pos), take);
    m_pos += take;
    got += take;
  }
  if (got == 0 && n > 0 && m_bFailed) return -1;
  return long(got);
}

long CaptionByteSource::ReadText(std::string& out, size_t n) {
  if (size_t(m_end - m_pos) >= n) {
    // The text ends at its first NUL, but all n bytes are consumed so that the source stands on
    // the next tag. Six bytes holding "Tom", a NUL and two more give "Tom" and move the position
    // by 6.
    const void* nul = std::memchr(m_pos, 0, n);
    size_t keep = nul ? size_t(static_cast<const uint8_t*>(nul) - m_pos) : n;
    out.assign(reinterpret_cast<const char*>(m_pos), keep);
    m_pos += n;
    return long(n);
  }
  // This path appends where the one above assigns, so out must come in empty, as it does from
  // ReadString. The result counts bytes consumed, not bytes kept.
  long got = ReadAppend(out, n);
  size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return got;
}

// The window lies directly over the caller's bytes without a copy, so they must outlive the
// source.
MemoryByteSource::MemoryByteSource(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  SetWindow(p, p + bytes.size());
}

bool FileByteSource::Refill() {
  if (m_nLeft == 0) {
    // The limit is reached, but the system still says whether the file ended well or
    // with a read error; whatever it would give past the limit is not taken.
    uint8_t probe;
    for (;;) {
      if (::read(m_fd, &probe, 1) >= 0) return false;
      if (errno == EINTR) continue;
      m_bFailed = true;
      return false;
    }
  }
  if (m_buffer.empty()) m_buffer.resize(BUFFER_SIZE);
  for (;;) {
    // Never asks for more than the remaining limit, so bytes added to the file after its size was
    // taken are not read as captions.
    const size_t want = size_t(std::min<uint64_t>(m_buffer.size(), m_nLeft));
    ssize_t r = ::read(m_fd, m_buffer.data(), want);
    if (r > 0) {
      m_nLeft -= uint64_t(r);
      SetWindow(m_buffer.data(), m_buffer.data() + r);
      return true;
    }
    // A file that ends before its limit is an ordinary end, not a failure; the reader finds out
    // for itself whether that cut something.
    if (r == 0) return false;
    // A signal interrupted the call before any byte came, so it is tried again rather than
    // reported as a read error.
    if (errno == EINTR) continue;
    m_bFailed = true;
    return false;
  }
}

// One carry serves the whole process. CCaptionData::LoadFromSource passes it to each reading, so
// the state one file leaves behind is where the next begins.
CaptionReaderCarry& ProcessCaptionReaderCarry() {
  static CaptionReaderCarry carry;
  return carry;
}

// ---- Reader -----------------------------------------------------------------------------

namespace {

// Which unit's record an exhausted memory is reported for.
const char* AllocMessage(uint32_t kind, bool roleBaseOfRolePlay) {
  switch (kind) {
    case CK_TITLE: return "memory allocation failed in FU_BEGIN_TITLE_UNIT\n";
    case CK_LANGUAGE: return "memory allocation failed in FU_BEGIN_LANGUAGE_UNIT\n";
    case CK_CAPTION: return "memory allocation failed in FU_BEGIN_CAPTION_UNIT\n";
    case CK_ROLEPLAY:
      return roleBaseOfRolePlay ? "ROLEBASE memory allocation failed.\n"
                                : "memory allocation failed in FU_BEGIN_ROLEPLAY_UNIT\n";
    case CK_SCENE: return "memory allocation failed in FU_BEGIN_SCENE_UNIT\n";
    case CK_PRACTICE: return "memory allocation failed in FU_BEGIN_PRACTICE_UNIT\n";
    case CK_ROLEBASE: return "memory allocation failed in FU_BEGIN_ROLEBASE_UNIT\n";
    default: return "memory allocation failed\n";
  }
}

// A state machine over the tags. Records under construction wait in the optionals, and an
// unfinished one never reaches the lists.
class CaptionStreamReader {
 public:
  CaptionStreamReader(CaptionByteSource& source, CaptionLists& out, CaptionReaderCarry& carry)
      : m_source(source), m_out(out), m_carry(carry) {}

  CaptionReadResult Run() {
    ReadHeader();
    for (;;) {
      uint8_t word[4] = {0, 0, 0, 0};
      long got = m_source.Read(word, sizeof word);
      if (got < 0) return Fatal(CAPTION_MSG_READ_FAILED);
      if (got == 0) {
        CaptionReadResult end;
        end.m_bCut = m_bShort || m_nUnit != CK_NONE || m_nOpenLists != 0;
        return end;
      }
      if (got < long(sizeof word)) m_bShort = true;
      // A damaged file may end with 1 to 3 bytes of a tag; the rest reads as zero.
      uint32_t tag = LoadLE32(word);
      // Cleared for each tag, so that an exhausted memory is reported for the unit this tag
      // concerns and not for an earlier one.
      m_nAllocKind = CK_NONE;
      m_bAllocRoleBase = false;
      try {
        HandleTag(tag);
      } catch (const std::bad_alloc&) {
        return Fatal(AllocMessage(m_nAllocKind, m_bAllocRoleBase));
      }
    }
  }

 private:
  static CaptionReadResult Fatal(const char* message) { return {true, message}; }

  void ReadHeader() {
    uint8_t header[CAPTION_HEADER_SIZE] = {};
    m_source.Read(header, sizeof header);  // a short file leaves zeros
    CaptionHeader& h = m_out.Header;
    h.RoleMode = int32_t(LoadLE32(header + CAPTION_HEADER_ROLEMODE));
    h.RoleModeExt = int32_t(LoadLE32(header + CAPTION_HEADER_ROLEMODEEXT));
    h.MovieId = LoadLE32(header + CAPTION_HEADER_MOVIEID);
    h.ScoreSlotCount = int32_t(LoadLE32(header + CAPTION_HEADER_SCORESLOTCOUNT));
    h.ScoreSlotBase = int32_t(LoadLE32(header + CAPTION_HEADER_SCORESLOTBASE));
    // Must be settled before the first unit, because BeginUnit, EndUnit and StringField all branch
    // on it.
    m_bRoleNaming = h.RoleNaming();
  }

  // Payloads cut by the end of the file keep zeros for the missing bytes; a read error
  // inside a payload shows at the next tag read.
  int32_t ReadI32() {
    uint8_t b[4] = {0, 0, 0, 0};
    if (m_source.Read(b, sizeof b) != long(sizeof b)) m_bShort = true;
    return int32_t(LoadLE32(b));
  }
  double ReadTime() {
    uint8_t b[8] = {};
    if (m_source.Read(b, sizeof b) != long(sizeof b)) m_bShort = true;
    uint64_t u = LoadLE64(b);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
  }
  // The length is not trusted: the text grows only by bytes the file really holds.
  std::string ReadString() {
    // Taken as unsigned, so a stored -1 means 4294967295 bytes; the read then runs to the end of
    // the file and marks it short.
    uint32_t length = uint32_t(ReadI32());
    std::string text;
    if (length == 0) return text;
    if (m_source.ReadText(text, length) != long(length)) m_bShort = true;
    // Only the first carriage return is removed; any later one stays in the text.
    size_t cr = text.find('\r');
    if (cr != std::string::npos) text.erase(cr, 1);
    return text;
  }

  void HandleTag(uint32_t tag) {
    // The bounds on the kind also keep the shift below within the bits of m_nOpenLists.
    if (tag >= FU_BEGIN_LIST_BASE + CK_TITLE && tag <= FU_BEGIN_LIST_BASE + CK_ROLEBASE) {
      // Role numbers given by naming units start from 0 again in each role-play list.
      if (tag == FU_BEGIN_ROLEPLAY_LIST) m_carry.m_nRoleCounter = 0;
      m_nOpenLists |= 1u << (tag - FU_BEGIN_LIST_BASE);
      return;
    }
    if (tag >= FU_END_LIST_BASE + CK_TITLE && tag <= FU_END_LIST_BASE + CK_ROLEBASE) {
      m_nOpenLists &= ~(1u << (tag - FU_END_LIST_BASE));
      EndList(tag - FU_END_LIST_BASE);
      return;
    }
    if (tag >= FU_BEGIN_UNIT_BASE + CK_TITLE && tag <= FU_BEGIN_UNIT_BASE + CK_ROLEBASE) {
      BeginUnit(tag - FU_BEGIN_UNIT_BASE);
      return;
    }
    if (tag >= FU_END_UNIT_BASE + CK_TITLE && tag <= FU_END_UNIT_BASE + CK_ROLEBASE) {
      EndUnit(tag - FU_END_UNIT_BASE);
      return;
    }
    // Fields carry no kind of their own, so a failed allocation is put down to the open unit. The
    // begin and end tags above set the kind themselves.
    m_nAllocKind = m_nUnit;
    switch (tag) {
      case FU_FIELD_SKIP: ReadI32(); break;
      case FU_FIELD_STRING: StringField(ReadString()); break;
      case FU_FIELD_INT: IntField(ReadI32()); break;
      case FU_FIELD_TIME: TimeField(ReadTime()); break;
      case FU_FIELD_ID: IdField(ReadI32()); break;
      default: break;  // FU_FIELD_MARK and unknown tags carry nothing
    }
  }

  // Drops the record of a unit that was not ended before its list. m_nUnit stays as it was, which
  // is why the field handlers test the record as well as the unit.
  void EndList(uint32_t kind) {
    switch (kind) {
      case CK_CAPTION: m_caption.reset(); break;
      case CK_ROLEPLAY:
        m_carry.m_nRoleCounter = 0;
        m_rolePlay.reset();
        m_roleBase.reset();
        break;
      case CK_SCENE: m_scene.reset(); break;
      case CK_ROLEBASE:
        m_carry.m_nRoleCounter = 0;
        m_roleBase.reset();
        break;
      default: break;
    }
  }

  // A record still unfinished from before is replaced, i.e. dropped.
  void BeginUnit(uint32_t kind) {
    // Units do not stack: a unit begun inside another takes over the fields that follow, and its
    // end tag leaves no unit open.
    m_nUnit = kind;
    m_nAllocKind = kind;
    switch (kind) {
      case CK_CAPTION:
        m_caption.emplace();
        m_caption->Texts.reserve(2);  // English and Korean
        break;
      case CK_ROLEPLAY:
        m_rolePlay.emplace();
        if (m_bRoleNaming) {
          // Set before the record is made, so that a failure there gives the role-base message.
          m_bAllocRoleBase = true;
          m_roleBase.emplace();
        }
        break;
      case CK_SCENE: m_scene.emplace(); break;
      case CK_ROLEBASE: m_roleBase.emplace(); break;
      default: break;
    }
  }

  template <class T>
  static void Append(std::optional<T>& record, std::vector<T>& list) {
    // An end tag without a record adds nothing, and the reset below keeps a repeated end tag from
    // adding a moved-from record.
    if (!record) return;
    list.push_back(std::move(*record));
    record.reset();
  }

  void EndUnit(uint32_t kind) {
    m_nUnit = CK_NONE;
    m_nAllocKind = kind;
    switch (kind) {
      case CK_CAPTION: Append(m_caption, m_out.Captions); break;
      case CK_ROLEPLAY:
        Append(m_rolePlay, m_out.RolePlays);
        if (m_bRoleNaming) {
          m_bAllocRoleBase = true;
          Append(m_roleBase, m_out.RoleBase);
        }
        break;
      case CK_SCENE: Append(m_scene, m_out.Scenes); break;
      case CK_ROLEBASE: Append(m_roleBase, m_out.RoleBase); break;
      default: break;
    }
  }

  void StringField(std::string text) {
    switch (m_nUnit) {
      case CK_TITLE:
        if (!text.empty()) m_out.Title = std::move(text);
        break;
      case CK_CAPTION:
        // Texts are told apart by order alone: the first string becomes language 0, English, and
        // the second language 1, Korean.
        if (m_caption) m_caption->Texts.push_back(std::move(text));
        break;
      case CK_ROLEPLAY:
        // Role-naming mode: each unit creates its character, numbered in order.
        if (m_bRoleNaming && m_roleBase) {
          m_roleBase->Name = std::move(text);
          m_roleBase->Id = m_carry.m_nRoleCounter;
          // Counted in unsigned arithmetic, because passing 2147483647 in a signed int would be
          // undefined.
          m_carry.m_nRoleCounter = int32_t(uint32_t(m_carry.m_nRoleCounter) + 1u);
          if (m_rolePlay) m_rolePlay->Role = m_roleBase->Id;
        }
        break;
      case CK_SCENE:
        if (m_scene) m_scene->Name = std::move(text);
        break;
      case CK_ROLEBASE:
        if (m_roleBase) m_roleBase->Name = std::move(text);
        break;
      default: break;  // no strings belong here: read and dropped
    }
  }

  void IntField(int32_t value) {
    switch (m_nUnit) {
      case CK_LANGUAGE: m_out.Languages.push_back(value); break;
      case CK_ROLEPLAY:
        if (m_rolePlay) m_rolePlay->Captions.push_back(value);
        break;
      case CK_SCENE:
        // Both values use the same tag, so a flag that flips with each value chooses the field. It
        // lives in the carry, not in the record: a scene with a single value leaves it flipped for
        // the next scene.
        if (m_scene) {
          (m_carry.m_bSceneToValue2 ? m_scene->Value2 : m_scene->Value1) = value;
          m_carry.m_bSceneToValue2 = !m_carry.m_bSceneToValue2;
        }
        break;
      case CK_PRACTICE: m_out.PracticeSentences.push_back(value); break;
      default: break;
    }
  }

  void TimeField(double seconds) {
    // A time outside a caption is dropped without flipping the flag, so it does not disturb the
    // pairing. With the flag false, 12.5 then 14.0 become Start and End.
    if (m_nUnit != CK_CAPTION || !m_caption) return;
    (m_carry.m_bTimeToEnd ? m_caption->End : m_caption->Start) = seconds;
    m_carry.m_bTimeToEnd = !m_carry.m_bTimeToEnd;
  }

  void IdField(int32_t value) {
    if (m_nUnit == CK_ROLEPLAY && m_rolePlay) m_rolePlay->Role = value;
    if (m_nUnit == CK_ROLEBASE && m_roleBase) m_roleBase->Id = value;
  }

  CaptionByteSource& m_source;
  CaptionLists& m_out;
  CaptionReaderCarry& m_carry;
  bool m_bShort = false;       // a read came short: the file ends inside a tag or payload
  uint32_t m_nOpenLists = 0;   // one bit per kind whose list began and has not ended
  bool m_bRoleNaming = false;
  uint32_t m_nUnit = CK_NONE;
  std::optional<CaptionUnit> m_caption;
  std::optional<RolePlayUnit> m_rolePlay;
  std::optional<SceneUnit> m_scene;
  std::optional<RoleBaseUnit> m_roleBase;
  // Kept apart from m_nUnit because EndUnit clears that one before the append that may run out of
  // memory.
  uint32_t m_nAllocKind = CK_NONE;
  bool m_bAllocRoleBase = false;
};

}  // namespace

// Appends to out without emptying it, so the caller clears the lists first. After a cut or a fatal
// result, the records already finished remain there.
CaptionReadResult ReadCaptionStream(CaptionByteSource& source, CaptionLists& out,
                                    CaptionReaderCarry& carry) {
  CaptionStreamReader reader(source, out, carry);
  return reader.Run();
}

// ---- Writer -----------------------------------------------------------------------------

void PutTag(std::string& out, uint32_t tag) {
  // Low byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01. The
  // other put functions also use this for lengths and values.
  char b[4] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24)};
  out.append(b, 4);
}

void PutCaptionHeader(std::string& out, const CaptionHeader& header) {
  // The header constants are byte offsets, hence the division by 4. Words that no field fills are
  // written as zero.
  uint32_t words[CAPTION_HEADER_SIZE / 4] = {};
  words[CAPTION_HEADER_ROLEMODE / 4] = uint32_t(header.RoleMode);
  words[CAPTION_HEADER_ROLEMODEEXT / 4] = uint32_t(header.RoleModeExt);
  words[CAPTION_HEADER_MOVIEID / 4] = header.MovieId;
  words[CAPTION_HEADER_SCORESLOTCOUNT / 4] = uint32_t(header.ScoreSlotCount);
  words[CAPTION_HEADER_SCORESLOTBASE / 4] = uint32_t(header.ScoreSlotBase);
  for (uint32_t w : words) PutTag(out, w);
}

// The length counts bytes and no terminator is written. Text holding a NUL or a carriage return
// does not read back unchanged, since ReadString cuts at the one and removes the first of the
// other.
void PutStringField(std::string& out, std::string_view text) {
  PutTag(out, FU_FIELD_STRING);
  PutTag(out, uint32_t(text.size()));
  out.append(text);
}

void PutIntField(std::string& out, int32_t value) {
  PutTag(out, FU_FIELD_INT);
  PutTag(out, uint32_t(value));
}

void PutIdField(std::string& out, int32_t value) {
  PutTag(out, FU_FIELD_ID);
  PutTag(out, uint32_t(value));
}

void PutTimeField(std::string& out, double seconds) {
  uint64_t u;
  // Copies the bits of the double, so the value reads back exactly; the low half goes first.
  std::memcpy(&u, &seconds, sizeof u);
  PutTag(out, FU_FIELD_TIME);
  PutTag(out, uint32_t(u));
  PutTag(out, uint32_t(u >> 32));
}

namespace {

template <class List, class Body>
void PutList(std::string& out, uint32_t kind, const List& list, Body body) {
  // An empty list leaves no trace in the file, not even its begin and end tags.
  if (list.empty()) return;
  PutTag(out, FU_BEGIN_LIST_BASE + kind);
  for (const auto& item : list) {
    PutTag(out, FU_BEGIN_UNIT_BASE + kind);
    body(item);
    PutTag(out, FU_END_UNIT_BASE + kind);
  }
  PutTag(out, FU_END_LIST_BASE + kind);
}

}  // namespace

std::string BuildCaptionFile(const CaptionFileContent& c) {
  std::string out;
  // Only saves regrowth and sets no limit: ten captions reserve the header size plus 640 bytes.
  size_t estimate = CAPTION_HEADER_SIZE + 64 * c.Captions.size();
  out.reserve(estimate);
  PutCaptionHeader(out, c.Header);
  if (!c.Title.empty()) {
    std::vector<std::string> title{c.Title};
    PutList(out, CK_TITLE, title, [&](const std::string& t) { PutStringField(out, t); });
  }
  PutList(out, CK_LANGUAGE, c.Languages, [&](int32_t code) { PutIntField(out, code); });
  PutList(out, CK_CAPTION, c.Captions, [&](const CaptionUnit& u) {
    // Start must come before End, since the reader tells the two times apart only by their order.
    PutTimeField(out, u.Start);
    PutTimeField(out, u.End);
    for (const std::string& text : u.Texts) PutStringField(out, text);
  });
  const bool naming = c.Header.RoleNaming();
  PutList(out, CK_ROLEPLAY, c.RolePlays, [&](const CaptionFileRolePlay& r) {
    // In naming mode r.Role is not written: the reader numbers the units as they come, so the
    // third one gets role 2.
    if (naming)
      PutStringField(out, r.Name);
    else
      PutIdField(out, r.Role);
    for (int32_t caption : r.Captions) PutIntField(out, caption);
  });
  PutList(out, CK_SCENE, c.Scenes, [&](const SceneUnit& s) {
    PutIntField(out, s.Value1);
    PutIntField(out, s.Value2);
    PutStringField(out, s.Name);
  });
  if (!c.PracticeSentences.empty()) {
    // All practice sentences share one unit, so this one-element list just makes PutList run its
    // body once; the 0 is not written.
    std::vector<int> one{0};
    PutList(out, CK_PRACTICE, one, [&](int) {
      for (int32_t caption : c.PracticeSentences) PutIntField(out, caption);
    });
  }
  // Written in naming mode too, where the reader adds these records after those made by the
  // role-play units.
  PutList(out, CK_ROLEBASE, c.RoleBase, [&](const RoleBaseUnit& r) {
    PutIdField(out, r.Id);
    PutStringField(out, r.Name);
  });
  return out;
}

bool WriteCaptionFile(const std::string& path, const CaptionFileContent& content,
                      std::string* error) {
  return WriteFileAtomic(path, BuildCaptionFile(content), error);
}

}  // namespace tv
