#pragma once
// The caption model of the chosen film: captions with their times and texts, the
// characters (role base), the role-play units naming who speaks which caption, scenes,
// languages and the practice sentences. Filled by Load from a ".c42" caption file and
// read-only between loads.
//
// Texts are kept as the file's bytes (English in ASCII, Korean in code page 949); use
// tv::Cp949ToUtf8 / tv::Cp949ToQString where they are shown.
//
// A caption index is a position in the caption list from 0; a role number is a
// position in the role-base list from 0, -1 for none; text language 0 is English and
// 1 is Korean.

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

class CaptionByteSource;  // caption_file.h

struct CaptionUnit {
  int32_t Role = -1;   // role number from the role-play units; -1 when none names it
  double Start = 0.0;  // seconds from the start of the film
  double End = 0.0;
  std::vector<std::string> Texts;  // [0] English, [1] Korean (CP949)
};

struct RolePlayUnit {
  int32_t Role = -1;              // role number of the speaking character
  std::vector<int32_t> Captions;  // caption indexes this character speaks
};

struct RoleBaseUnit {
  int32_t Id = 0;    // the file's character id; not used for look-up
  std::string Name;  // the character's name as shown to the learner
};

struct SceneUnit {
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  std::string Name;
};

// The header words of a caption file that the model keeps.
struct CaptionHeader {
  int32_t RoleMode = 0;
  int32_t RoleModeExt = 0;
  uint32_t MovieId = 0;
  int32_t ScoreSlotCount = 0;
  int32_t ScoreSlotBase = 0;

  // Role-play units then name their characters themselves (see caption_file.h).
  bool RoleNaming() const { return RoleMode == 1 && RoleModeExt == 0; }
};

// Everything one reading of a caption file yields, in file order. The reader appends
// to these lists; CCaptionData owns one and orders its role-play list after loading.
struct CaptionLists {
  std::string Title;
  CaptionHeader Header;
  std::vector<int32_t> Languages;
  std::vector<CaptionUnit> Captions;
  std::vector<RolePlayUnit> RolePlays;
  std::vector<RoleBaseUnit> RoleBase;
  std::vector<SceneUnit> Scenes;
  std::vector<int32_t> PracticeSentences;

  // Empties the lists; the title and header words stay.
  void ClearLists();
};

class CCaptionData {
 public:
  CCaptionData() = default;

  // Reads the caption file at path: a disc path in the player's Windows form, as
  // GetCaptionPath gives it ("E:\\Ext\\capt01.c42"), resolved through the drive table
  // (tv::ResolvePath), or a POSIX path. An empty path shows "파일 이름이 없습니다.\n"
  // and changes nothing; a file that cannot be opened (or a drive without the disc)
  // silently changes nothing. Otherwise the lists are replaced by the
  // file's contents; the title is replaced only by a non-empty title string and the
  // header values always. A read error or exhausted memory shows a message and ends
  // the program with exit code 1 (see SetCaptionMessageHandler/SetCaptionExitHandler
  // in caption_file.h).
  void Load(const std::string& path);
  // The reading part of Load on bytes from anywhere: empties the lists, reads the
  // source to its end and orders the role-play units. A fatal error ends the program
  // as in Load.
  void LoadFromSource(CaptionByteSource& source);
  // What the last Load found: whether it read a file at all (false when the file could
  // not be opened and the model kept what it held), and whether that file was cut
  // (it ended inside a tag, a payload, a unit or a list; what came before was kept).
  bool LastLoadRead() const { return m_bLastRead; }
  bool LastLoadCut() const { return m_bLastCut; }

  // Empties the caption, role-play, role-base, scene, language and practice lists.
  void Reset();

  std::string GetTitle() const { return m_data.Title; }

  int32_t GetCaptionCount() const { return static_cast<int32_t>(m_data.Captions.size()); }
  // Callers keep 0 <= i < GetCaptionCount(). Valid until the next Load or Reset.
  const CaptionUnit& GetCaption(int32_t i) const { return m_data.Captions[size_t(i)]; }
  int32_t GetCaptionRole(int32_t i) const { return m_data.Captions[size_t(i)].Role; }
  // Empty when i or language is out of range.
  std::string GetCaptionText(int32_t i, int32_t language) const;
  // GetRoleName of caption i's role; empty when i is out of range.
  std::string GetCaptionRoleName(int32_t i) const;
  // Name of role-base record `role`; empty when role < 0 or >= the role-base count.
  std::string GetRoleName(int32_t role) const;

  // The last caption that has started at t (Start <= t), -1 when the first starts
  // after t, and 0 both when there are no captions and when every caption has started
  // (the playback controller then walks forward from caption 0). End plays no part.
  int32_t FindCaptionAt(double t) const;

  // Role-play units, ordered by descending number of captions (equals in file order).
  int32_t GetRolePlayCount() const { return static_cast<int32_t>(m_data.RolePlays.size()); }
  const RolePlayUnit& GetRolePlay(int32_t i) const { return m_data.RolePlays[size_t(i)]; }
  int32_t GetRolePlayRole(int32_t i) const { return m_data.RolePlays[size_t(i)].Role; }

  int32_t GetPracticeCount() const {
    return static_cast<int32_t>(m_data.PracticeSentences.size());
  }
  int32_t GetPracticeCaption(int32_t i) const { return m_data.PracticeSentences[size_t(i)]; }

  uint32_t GetMovieId() const { return m_data.Header.MovieId; }
  // The high 16 bits of MovieId: names the learner's score file.
  uint32_t GetScoreKey() const { return m_data.Header.MovieId >> 16; }
  int32_t GetScoreSlotCount() const { return m_data.Header.ScoreSlotCount; }
  int32_t GetScoreSlotBase() const { return m_data.Header.ScoreSlotBase; }

  // Beyond the player's own questions, for tools and the tests: the header words,
  // the role-base, scene and language lists as read.
  int32_t GetRoleMode() const { return m_data.Header.RoleMode; }
  int32_t GetRoleModeExt() const { return m_data.Header.RoleModeExt; }
  int32_t GetRoleBaseCount() const { return static_cast<int32_t>(m_data.RoleBase.size()); }
  const RoleBaseUnit& GetRoleBase(int32_t i) const { return m_data.RoleBase[size_t(i)]; }
  const std::vector<SceneUnit>& GetScenes() const { return m_data.Scenes; }
  const std::vector<int32_t>& GetLanguages() const { return m_data.Languages; }
  const CaptionLists& GetLists() const { return m_data; }

 private:
  // Orders the role-play list and gives every caption the role of the last unit
  // (in that order) naming it; then rebuilds the time index.
  void OrderRolePlays();
  void RebuildTimeIndex();

  CaptionLists m_data;
  bool m_bLastRead = false;
  bool m_bLastCut = false;
  // For FindCaptionAt: running maximum of Start over the captions before the first
  // caption whose Start is not a number (m_nTimeIndexEnd); the walk can never pass it.
  std::vector<double> m_startMax;
  size_t m_nTimeIndexEnd = 0;
};

}  // namespace tv
