#include "users/user_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/file_util.h"
#include "platform/drives.h"
#include "platform/registry.h"

namespace tv {
namespace {

enum class ReadResult { Ok, Missing, Unreadable };

// Reads at most maxBytes from the start of a file: what lies beyond is never looked at,
// and nothing is allocated for it. Missing is only a file that is not there; one that
// is there and cannot be read (permissions, an I/O error, not a regular file) is
// Unreadable, with the reason in *why.
ReadResult ReadFilePrefix(const std::string& path, size_t maxBytes, std::string& out,
                          std::string* why) {
  if (path.empty()) return ReadResult::Missing;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
    *why = std::strerror(errno);
    return ReadResult::Unreadable;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return ReadResult::Unreadable;
  }
  out.clear();
  char buffer[65536];
  while (out.size() < maxBytes) {
    size_t want = std::min(sizeof buffer, maxBytes - out.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = std::strerror(errno);
      ::close(fd);
      return ReadResult::Unreadable;
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

std::string FolderOfFile(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

// A new file is as private as the folder it is made in: in the learner's own folder
// (0700) only the learner may read it; in a shared installation's folder it is readable
// as the administrator made the folder (less the umask, as ever).
unsigned NewFileMode(const std::string& path) {
  struct stat st{};
  if (::stat(FolderOfFile(path).c_str(), &st) != 0) return 0600;
  return unsigned(st.st_mode) & 0666;
}

}  // namespace

std::string StorageProblemText(const StorageProblem& p) {
  std::string text;
  if (p.kind == StorageProblem::Kind::CannotSave)
    text = "학습 기록을 저장할 수 없습니다.\r\n\r\n" + p.path;
  else
    text = "학습 기록 파일을 읽을 수 없습니다.\r\n\r\n" + p.path;
  if (!p.reason.empty()) text += "\r\n(" + p.reason + ")";
  if (p.kind == StorageProblem::Kind::CannotSave)
    text += "\r\n\r\n이전에 저장된 기록은 그대로 남아 있습니다.";
  else
    text += "\r\n\r\n이 파일은 지우거나 덮어쓰지 않습니다. 이번 학습 기록은 이 파일에 저장되지 않습니다.";
  return text;
}

CUserList::CUserList() { ResetProfile(); }

std::string CUserList::FolderFile(const std::string& name) const {
  if (m_strUserFolder.empty()) return std::string();
  std::string folder = m_strUserFolder;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return ResolvePath(folder + name);
}

void CUserList::Recount() {
  m_nUserCount = int32_t(std::count_if(m_names.begin(), m_names.end(),
                                       [](const std::string& n) { return !n.empty(); }));
}

bool CUserList::LoadUserList() {
  std::string bytes, why;
  const std::string path = FolderFile(USER_LIST_FILE_NAME);
  switch (ReadFilePrefix(path, USER_LIST_MAX_READ, bytes, &why)) {
    case ReadResult::Missing:
      m_bListUnreadable = false;
      return false;
    case ReadResult::Unreadable:
      // Left alone: the names in it are still the learners', and their slots too.
      m_bListUnreadable = true;
      Report(StorageProblem::Kind::CannotRead, path, why);
      return false;
    case ReadResult::Ok:
      break;
  }
  m_bListUnreadable = false;
  if (!ParseUserList(bytes, m_names)) return false;
  Recount();
  return true;
}

void CUserList::Report(StorageProblem::Kind kind, const std::string& path,
                       const std::string& why) const {
  bool& told = kind == StorageProblem::Kind::CannotSave ? m_bToldCannotSave : m_bToldCannotRead;
  if (told) return;
  told = true;
  if (m_problemHandler) m_problemHandler(StorageProblem{kind, path, why});
}

bool CUserList::HasSlotFiles(int slot) const {
  std::string folder = FolderFile("");
  if (folder.empty()) return false;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;  // nothing to read there either
  bool found = false;
  while (dirent* entry = ::readdir(dir))
    if (IsScoreFileOf(entry->d_name, slot) || IsReviewFileOf(entry->d_name, slot)) found = true;
  ::closedir(dir);
  return found;
}

bool CUserList::DeleteScoreFiles(int slot) const {
  std::string folder = FolderFile("");
  if (folder.empty()) return true;  // no folder, no files to read either
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return errno == ENOENT;
  bool ok = true, deleted = false;
  while (dirent* entry = ::readdir(dir)) {
    if (!IsScoreFileOf(entry->d_name, slot) && !IsReviewFileOf(entry->d_name, slot)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) deleted = true;
    else if (errno != ENOENT) ok = false;
  }
  if (deleted) ::fsync(::dirfd(dir));  // gone for good before the list says so
  ::closedir(dir);
  return ok;
}

bool CUserList::SaveUserList() {
  std::string path = FolderFile(USER_LIST_FILE_NAME);
  if (path.empty()) return false;
  // A list that is there but could not be read is not replaced by what we hold.
  if (m_bListUnreadable) return false;
  std::string error;
  if (!WriteFileAtomic(path, FormatUserList(m_names), &error, NewFileMode(path))) {
    Report(StorageProblem::Kind::CannotSave, path, error);
    return false;
  }
  // The removals are on the disc now: their learners' files go. A slot given to someone
  // new keeps its files (AddUser never gives a slot that has any).
  for (int slot = 0; slot < MAX_USERS; ++slot)
    if (m_removed[size_t(slot)] && (!m_names[size_t(slot)].empty() || DeleteScoreFiles(slot)))
      m_removed[size_t(slot)] = false;
  return true;
}

std::string CUserList::GetUserName(int slot) const {
  if (slot < 0 || slot >= MAX_USERS) return std::string();
  return m_names[size_t(slot)];
}

int CUserList::FindUser(std::string_view name) const {
  for (int slot = 0; slot < MAX_USERS; ++slot) {
    const std::string& n = m_names[size_t(slot)];
    if (!n.empty() && n == name) return slot;
  }
  return -1;
}

CUserList::NameCheck CUserList::CheckName(std::string_view name) {
  if (name.empty()) return NameCheck::Empty;
  if (name.size() > MAX_USER_NAME_BYTES) return NameCheck::TooLong;
  return NameCheck::Ok;
}

bool CUserList::AddUser(std::string_view name) {
  if (CheckName(name) != NameCheck::Ok || FindUser(name) >= 0) return false;
  // The lowest free slot that no files name. Files in a free slot are a learner's whose
  // removal has not reached the disc yet, or whose name was lost with an unreadable or
  // damaged list: they are neither given to the new learner nor deleted.
  for (int slot = 0; slot < MAX_USERS; ++slot) {
    if (!m_names[size_t(slot)].empty() || HasSlotFiles(slot)) continue;
    m_names[size_t(slot)].assign(name);
    Recount();
    return true;
  }
  return false;
}

bool CUserList::RemoveUser(std::string_view name) {
  int slot = FindUser(name);
  if (slot < 0) return false;
  // The files go with the list (SaveUserList) or when the slot is taken again
  // (AddUser): a removal in a dialog that is then cancelled reaches neither the list
  // file nor the score files unless the slot is reused.
  m_names[size_t(slot)].clear();
  m_removed[size_t(slot)] = true;
  if (slot == m_nCurrentUser) {
    m_nCurrentUser = -1;
    m_score = ScoreRecord();
    m_review.Clear();
  }
  Recount();
  return true;
}

bool CUserList::SelectUser(std::string_view name) {
  int slot = FindUser(name);
  if (slot < 0) return false;
  m_nCurrentUser = slot;
  return true;
}

std::string CUserList::GetCurrentUserName() const {
  return HasCurrentUser() ? m_names[size_t(m_nCurrentUser)] : std::string();
}

// --- scores

bool CUserList::PrepareScores(const ScoreFilm* film) {
  if (!film || film->slotCount < 0 || film->slotCount > MAX_SCORE_SLOTS) return false;
  m_score = ScoreRecord();
  m_review.Clear();
  m_bScoreUnreadable = false;
  m_bReviewUnreadable = false;
  m_score.ScoreKeyText = ScoreKeyText(film->scoreKey);
  m_score.SlotBase = film->slotBase;
  m_score.SlotCount = film->slotCount;
  size_t n = size_t(film->slotCount);
  m_score.RoleDone.assign(n, 0);
  m_score.PronDone.assign(n, 0);
  m_score.DictDone.assign(n, 0);
  return true;
}

std::string CUserList::GetScoreFilePath() const {
  if (!HasCurrentUser() || m_score.ScoreKeyText.empty()) return std::string();
  return FolderFile(ScoreFileName(m_nCurrentUser, m_score.ScoreKeyText));
}

std::string CUserList::GetReviewFilePath() const {
  if (!HasCurrentUser() || m_score.ScoreKeyText.empty()) return std::string();
  return FolderFile(ReviewFileName(m_nCurrentUser, m_score.ScoreKeyText));
}

bool CUserList::LoadScores() {
  m_bReviewUnreadable = LoadReviewFile(GetReviewFilePath(), &m_review) == ReviewLoad::Unreadable;
  std::string bytes, why;
  size_t n = size_t(std::max(m_score.SlotCount, 0));
  const std::string path = GetScoreFilePath();
  switch (ReadFilePrefix(path, SCORE_FILE_FIXED_SIZE + 3 * n, bytes, &why)) {
    case ReadResult::Missing:
      return false;
    case ReadResult::Unreadable:
      // Never replaced by the empty record: the marks in it are still the learner's.
      m_bScoreUnreadable = true;
      Report(StorageProblem::Kind::CannotRead, path, why);
      return false;
    case ReadResult::Ok:
      break;
  }
  return ParseScoreFile(bytes, &m_score) == ScoreFileResult::Ok;
}

bool CUserList::SaveScores() const {
  std::string path = GetScoreFilePath();
  if (path.empty() || m_bScoreUnreadable) return false;
  if (!m_bReviewUnreadable) SaveReviewFile(GetReviewFilePath(), m_review);
  std::string error;
  if (!WriteFileAtomic(path, FormatScoreFile(m_score), &error, NewFileMode(path))) {
    Report(StorageProblem::Kind::CannotSave, path, error);
    return false;
  }
  return true;
}

int32_t CUserList::RecordScore(int mode, int32_t caption, int32_t score) {
  int32_t* count;
  int32_t* average;
  std::vector<uint8_t>* done;
  switch (mode) {
    case SCORE_MODE_ROLE: count = &m_score.RoleCount; average = &m_score.RoleAverage; done = &m_score.RoleDone; break;
    case SCORE_MODE_PRON: count = &m_score.PronCount; average = &m_score.PronAverage; done = &m_score.PronDone; break;
    case SCORE_MODE_DICT: count = &m_score.DictCount; average = &m_score.DictAverage; done = &m_score.DictDone; break;
    default: return 0;
  }
  *average = RunningAverage(*count, *average, score);
  // The stored count grows by one as it stands (only the average reads a negative
  // count as none); it stops at the largest count rather than wrapping.
  if (*count < INT32_MAX) ++*count;
  int64_t slot = int64_t(caption) + m_score.SlotBase;
  if (slot >= 0 && slot < m_score.SlotCount && size_t(slot) < done->size()) (*done)[size_t(slot)] = 1;
  m_review.Record(mode, slot >= 0 && slot < m_score.SlotCount ? int32_t(slot) : -1, score,
                  score >= ReviewPassMark(mode, iStudyLevel), ReviewToday());
  // On the disc at once: a crash, a logout or a failed part change loses nothing.
  if (m_bSaveEachScore && HasCurrentUser() && !m_score.ScoreKeyText.empty()) SaveScores();
  return *average;
}

void CUserList::RecordMiss(int mode, int32_t caption) {
  if (!IsReviewMode(mode) || m_score.ScoreKeyText.empty()) return;
  int64_t slot = int64_t(caption) + m_score.SlotBase;
  if (slot < 0 || slot >= m_score.SlotCount) return;
  m_review.Record(mode, int32_t(slot), -1, false, ReviewToday());
  if (!m_bReviewUnreadable) SaveReviewFile(GetReviewFilePath(), m_review);
}

std::vector<ReviewDue> CUserList::GetReviewList(int mode, int32_t captionCount) const {
  return m_review.DueList(mode, m_score.SlotBase, captionCount, ReviewToday());
}

int32_t CUserList::GetReviewCount(int32_t captionCount) const {
  return m_review.DueCount(m_score.SlotBase, captionCount, ReviewToday());
}

ModeStatistics CUserList::GetModeStatistics(int mode, const ScoreFilm* film,
                                            bool practiceOnly) const {
  const std::vector<uint8_t>* done;
  int32_t average;
  switch (mode) {
    case SCORE_MODE_ROLE: done = &m_score.RoleDone; average = m_score.RoleAverage; break;
    case SCORE_MODE_PRON: done = &m_score.PronDone; average = m_score.PronAverage; break;
    case SCORE_MODE_DICT: done = &m_score.DictDone; average = m_score.DictAverage; break;
    default: return {};
  }
  auto isSet = [&](int64_t slot) {
    return slot >= 0 && slot < m_score.SlotCount && size_t(slot) < done->size() &&
           (*done)[size_t(slot)] != 0;
  };
  int64_t doneCount = 0, total = 0;
  if (mode != SCORE_MODE_ROLE && practiceOnly) {
    if (film) {
      int64_t practice = int64_t(film->practiceCaptions.size());
      for (int64_t k = 0; k < std::min<int64_t>(practice, 50); ++k)
        if (isSet(int64_t(film->practiceCaptions[size_t(k)]) + m_score.SlotBase)) ++doneCount;
      total = std::min<int64_t>(practice, 50);
    }
  } else {
    doneCount = std::count_if(done->begin(), done->end(), [](uint8_t b) { return b != 0; });
    // Role-play counts as complete at 90 percent of the slots.
    total = mode == SCORE_MODE_ROLE ? int64_t(std::trunc(m_score.SlotCount * 0.9))
                                    : int64_t(m_score.SlotCount);
  }
  ModeStatistics stats;
  stats.average = average;
  if (doneCount == 0 || total <= 0) stats.percentage = 0;
  else if (doneCount > total) stats.percentage = 100;
  else stats.percentage = int32_t(doneCount * 100 / total);
  return stats;
}

// --- profile

void CUserList::ResetProfile() {
  iCncConf = DEFAULT_CNC_CONF;
  iStudyLevel = 0;
  SavedMoviePosition = 0.0;
  iRoleIndex = 0;
  iPronMode = 0;
  iPronIndex = 0;
  iDictMode = 0;
  iDictIndex = 0;
}

bool CUserList::WriteProfile(uint32_t movieId) const {
  std::string name = GetCurrentUserName();
  if (name.empty()) return false;
  RegKey key;
  bool ok = key.Create(RegHive::CurrentUser, USER_PROFILE_KEY) == REG_ERROR_SUCCESS;
  if (ok) {
    char movie[16];
    std::snprintf(movie, sizeof movie, "%08x", unsigned(movieId));
    ok = key.SetString("userName", name) == REG_ERROR_SUCCESS;
    ok = key.SetString("movie", movie) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iCncConf", uint32_t(iCncConf)) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iStudyLevel", uint32_t(iStudyLevel)) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iRoleIndex", uint32_t(iRoleIndex)) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iPronMode", uint32_t(iPronMode)) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iPronIndex", uint32_t(iPronIndex)) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iDictMode", uint32_t(iDictMode)) == REG_ERROR_SUCCESS && ok;
    ok = key.SetDword("iDictIndex", uint32_t(iDictIndex)) == REG_ERROR_SUCCESS && ok;
  }
  if (!ok) Report(StorageProblem::Kind::CannotSave, RegHiveFile(RegHive::CurrentUser), std::string());
  return ok;
}

bool CUserList::SaveState(uint32_t movieId) const {
  if (HasCurrentUser()) SaveScores();
  return WriteProfile(movieId);
}

bool CUserList::SwitchFilm(const ScoreFilm* film) {
  if (!HasCurrentUser()) return false;
  SaveScores();
  if (!PrepareScores(film)) {
    m_score = ScoreRecord();
    return false;
  }
  LoadScores();
  return true;
}

// --- log-in

void CUserList::BeginLogin() const {
  if (HasCurrentUser()) SaveScores();
}

bool CUserList::FinishLogin(const ScoreFilm* film) {
  SaveUserList();
  ResetProfile();
  if (!HasCurrentUser()) return false;
  // The previous learner's marks must not pass to this one.
  if (!PrepareScores(film)) m_score = ScoreRecord();
  LoadScores();
  return true;
}

}  // namespace tv
