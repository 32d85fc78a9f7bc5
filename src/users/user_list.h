#pragma once
// The learners of one installation: 100 name slots and the logged-in user, the score
// record of that user and the loaded film, and the user's profile values.
//
// Slots never move: a user's slot number is part of the names of their score files.
// A removed learner's score files are deleted once the list without the name is on the
// disc, and a slot that any files name is given to nobody; so no learner ever reads
// another's record, and no record is deleted for a removal that was not saved or a name
// the list lost. Names are CP949 bytes. The user folder may be a
// real path or one in the player's Windows form; it is resolved where a file is opened.

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "users/review_record.h"
#include "users/score_file.h"
#include "users/score_film.h"
#include "users/user_list_file.h"

namespace tv {

constexpr const char* USER_LIST_FILE_NAME = "userlist.lst";
constexpr const char* USER_PROFILE_KEY = "Software\\Vantrel\\Talvenor_Ani\\user";
constexpr int32_t DEFAULT_CNC_CONF = 4000;

// A learner's file that could not be written or read, for the window to tell the
// learner. Each kind is told once per session.
struct StorageProblem {
  enum class Kind { CannotSave, CannotRead };
  Kind kind;
  std::string path;    // the file concerned
  std::string reason;  // the system's words; may be empty
};
using StorageProblemHandler = std::function<void(const StorageProblem&)>;
// The learner's message for a problem (UTF-8).
std::string StorageProblemText(const StorageProblem& problem);

struct ModeStatistics {
  int32_t average = 0;
  int32_t percentage = 0;
};

class CUserList {
 public:
  CUserList();

  // --- the list and its file
  void SetUserFolder(const std::string& path) { m_strUserFolder = path; }
  const std::string& GetUserFolder() const { return m_strUserFolder; }
  bool LoadUserList();

  // Then deletes the files of the slots whose learners were removed: a removal is only
  // final once the list without the name is on the disc. A list that exists but could
  // not be read at the last LoadUserList is never overwritten (false).
  bool SaveUserList();

  std::string GetUserName(int slot) const;
  int FindUser(std::string_view name) const;
  // The lowest free slot that no score or review file names; files are never deleted
  // here (they may be a learner's whose name the list lost, or whose removal was not
  // saved). False when no such slot is left.
  bool AddUser(std::string_view name);
  // Removing the current learner leaves nobody logged in and empties the record.
  bool RemoveUser(std::string_view name);
  bool SelectUser(std::string_view name);
  bool HasCurrentUser() const { return m_nCurrentUser >= 0 && m_nCurrentUser < MAX_USERS; }
  std::string GetCurrentUserName() const;
  int GetCurrentUser() const { return m_nCurrentUser; }
  int GetUserCount() const { return m_nUserCount; }

  // Why AddUser would refuse a name before the list is even looked at.
  enum class NameCheck { Ok, Empty, TooLong };
  static NameCheck CheckName(std::string_view name);

  // --- the score record
  bool PrepareScores(const ScoreFilm* film);
  template <ScoreFilmSource Model>
  bool PrepareScores(const Model* model) {
    if (!model) return false;
    ScoreFilm film = ScoreFilmOf(*model);
    return PrepareScores(&film);
  }
  // Where problems with the learner's files are told (none by default).
  void SetProblemHandler(StorageProblemHandler handler) { m_problemHandler = std::move(handler); }
  // Each recorded score is saved at once (on by default); a program that records a batch
  // of scores can turn it off and save once.
  void SetSaveEachScore(bool on) { m_bSaveEachScore = on; }

  // Both fail while no record is prepared (no current film at log-in). A score file
  // that exists but cannot be read is left alone: SaveScores then writes nothing for
  // this record. The review
  // record goes with the score file: read and written beside it.
  bool LoadScores();
  bool SaveScores() const;
  // Also the sentence's review: a score below the mode's pass mark for the study level
  // brings it back today, a pass moves its next review on.
  int32_t RecordScore(int mode, int32_t caption, int32_t score);
  // An attempt that earned no score (pronunciation "Poor" or "Failed"): the sentence is
  // due for review again; the score record is unchanged. The review record is saved.
  void RecordMiss(int mode, int32_t caption);
  const CReviewRecord& GetReviewRecord() const { return m_review; }
  // Captions of the loaded part due for review in `mode` today, most overdue first;
  // and the sentences due in either mode.
  std::vector<ReviewDue> GetReviewList(int mode, int32_t captionCount) const;
  int32_t GetReviewCount(int32_t captionCount) const;
  ModeStatistics GetModeStatistics(int mode, const ScoreFilm* film, bool practiceOnly) const;
  template <ScoreFilmSource Model>
  ModeStatistics GetModeStatistics(int mode, const Model* model, bool practiceOnly) const {
    if (!model) return GetModeStatistics(mode, static_cast<const ScoreFilm*>(nullptr), practiceOnly);
    ScoreFilm film = ScoreFilmOf(*model);
    return GetModeStatistics(mode, &film, practiceOnly);
  }
  const ScoreRecord& GetScoreRecord() const { return m_score; }
  // The current user's score file, resolved; empty without a current user or a record.
  std::string GetScoreFilePath() const;
  // Its review record beside it ("<slot><key>.rev").
  std::string GetReviewFilePath() const;

  // --- the profile
  void ResetProfile();
  bool WriteProfile(uint32_t movieId) const;
  template <ScoreFilmSource Model>
  bool WriteProfile(const Model* model) const {
    return WriteProfile(model ? static_cast<uint32_t>(model->GetMovieId()) : 0u);
  }

  // This subsystem's share of the player's state save: the score file and the profile
  // of a logged-in user. The caller has put the screens' positions into the profile.
  bool SaveState(uint32_t movieId) const;
  template <ScoreFilmSource Model>
  bool SaveState(const Model* model) const {
    return SaveState(model ? static_cast<uint32_t>(model->GetMovieId()) : 0u);
  }

  // The log-in command around the login dialog, without the screens. BeginLogin runs
  // before the dialog is shown; FinishLogin after it ended with OK: it saves the list,
  // resets the profile and, when someone is logged in now, prepares and loads their
  // record for the film. True when a user is logged in afterwards. Without a usable
  // film the record is emptied rather than left to the previous learner.
  void BeginLogin() const;
  bool FinishLogin(const ScoreFilm* film);
  template <ScoreFilmSource Model>
  bool FinishLogin(const Model* model) {
    if (!model) return FinishLogin(static_cast<const ScoreFilm*>(nullptr));
    ScoreFilm film = ScoreFilmOf(*model);
    return FinishLogin(&film);
  }

  // Another caption file was loaded (the film's other part) while a user stays logged
  // in: the record of the file that was loaded is saved, and the new file's record
  // (its score key, slot base and count) is prepared and loaded, so that its marks
  // neither go to the other part's slots or file nor are lost. False when nobody is
  // logged in or the new record cannot be prepared (it is then emptied).
  bool SwitchFilm(const ScoreFilm* film);
  template <ScoreFilmSource Model>
  bool SwitchFilm(const Model* model) {
    if (!model) return SwitchFilm(static_cast<const ScoreFilm*>(nullptr));
    ScoreFilm film = ScoreFilmOf(*model);
    return SwitchFilm(&film);
  }

  int32_t iCncConf = DEFAULT_CNC_CONF;
  int32_t iStudyLevel = 0;
  double SavedMoviePosition = 0.0;
  int32_t iRoleIndex = 0;
  int32_t iPronMode = 0;
  int32_t iPronIndex = 0;
  int32_t iDictMode = 0;
  int32_t iDictIndex = 0;

 private:
  std::string FolderFile(const std::string& name) const;
  void Recount();
  // True when no score file of the slot is left in the user folder.
  bool DeleteScoreFiles(int slot) const;
  bool HasSlotFiles(int slot) const;
  void Report(StorageProblem::Kind kind, const std::string& path, const std::string& why) const;

  int32_t m_nUserCount = 0;
  std::string m_strUserFolder;
  UserNames m_names;
  std::bitset<MAX_USERS> m_removed;  // slots freed by RemoveUser whose files may remain
  int32_t m_nCurrentUser = -1;
  ScoreRecord m_score;
  CReviewRecord m_review;
  bool m_bListUnreadable = false;   // the list file is there but could not be read
  bool m_bScoreUnreadable = false;  // the same for the prepared record's score file
  bool m_bReviewUnreadable = false;  // and for its review record: not saved over
  bool m_bSaveEachScore = true;
  StorageProblemHandler m_problemHandler;
  mutable bool m_bToldCannotSave = false, m_bToldCannotRead = false;
};

}  // namespace tv
