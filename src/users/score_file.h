#pragma once
// The score record of one learner and film, and its file "<slot><key>.usr" (layout in
// docs/users.md).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Modes are the screen codes of the learning screens.
constexpr int SCORE_MODE_ROLE = 30;
constexpr int SCORE_MODE_PRON = 40;
constexpr int SCORE_MODE_DICT = 50;

constexpr char SCORE_FILE_MAGIC[] = "QV_USER_SCORE_100";
constexpr size_t SCORE_FILE_MAGIC_SIZE = sizeof SCORE_FILE_MAGIC - 1;
constexpr size_t SCORE_FILE_FIXED_SIZE = SCORE_FILE_MAGIC_SIZE + 4 + 6 * 4;  // 45

// A film never has this many sentences; a caption file announcing more is not trusted
// with three arrays of that size.
constexpr int32_t MAX_SCORE_SLOTS = 1 << 20;

struct ScoreRecord {
  std::string ScoreKeyText;  // "%04x" of the score key's low 16 bits
  int32_t SlotBase = 0;
  int32_t SlotCount = 0;  // N
  std::vector<uint8_t> RoleDone, PronDone, DictDone;  // N bytes each, 0 or 1
  int32_t RoleCount = 0, RoleAverage = 0;
  int32_t PronCount = 0, PronAverage = 0;
  int32_t DictCount = 0, DictAverage = 0;
};

// "%02d%s.usr": user slot (two digits at least) and score key text.
std::string ScoreFileName(int userSlot, std::string_view scoreKeyText);
std::string ScoreKeyText(uint32_t scoreKey);
// Whether a file name is one ScoreFileName gives for the slot, whatever the film.
bool IsScoreFileOf(std::string_view fileName, int userSlot);

// Exactly 45 + 3N bytes.
std::string FormatScoreFile(const ScoreRecord& record);

enum class ScoreFileResult { Ok, BadMagic, OtherSlotCount, Truncated };

// Reads a score file into a prepared record (arrays of record->SlotCount bytes). The
// arrays take what the file holds even when it ends inside them; the totals are taken
// only when the arrays were whole (a total the file ends inside stays as it was).
ScoreFileResult ParseScoreFile(std::string_view bytes, ScoreRecord* record);

// The running average after one more score: scores and the old average count within
// 0..100, a negative count as none.
int32_t RunningAverage(int32_t count, int32_t average, int32_t score);

}  // namespace tv
