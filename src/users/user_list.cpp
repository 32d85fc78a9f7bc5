#include "users/user_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "base/file_util.h"
#include "platform/drives.h"
#include "platform/registry.h"

namespace tv {
namespace {

// Reads at most maxBytes from the start of a file: what lies beyond is never looked at,
// and nothing is allocated for it.
bool ReadFilePrefix(const std::string& path, size_t maxBytes, std::string& out) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[65536];
  while (out.size() < maxBytes) {
    size_t want = std::min(sizeof buffer, maxBytes - out.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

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
  std::string bytes;
  if (!ReadFilePrefix(FolderFile(USER_LIST_FILE_NAME), USER_LIST_MAX_READ, bytes)) return false;
  if (!ParseUserList(bytes, m_names)) return false;
  Recount();
  return true;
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
  for (int slot = 0; slot < MAX_USERS; ++slot)
    if (m_removed[size_t(slot)] && (!m_names[size_t(slot)].empty() || DeleteScoreFiles(slot)))
      m_removed[size_t(slot)] = false;
  return WriteFileAtomic(path, FormatUserList(m_names));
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
  auto free = std::find_if(m_names.begin(), m_names.end(),
                           [](const std::string& n) { return n.empty(); });
  if (free == m_names.end()) return false;
  // Files in a free slot are a removed learner's (or left by a program that kept them):
  // they must be gone before anyone can log in with this slot.
  size_t slot = size_t(free - m_names.begin());
  if (!DeleteScoreFiles(int(slot))) return false;
  m_removed[slot] = false;
  free->assign(name);
  Recount();
  return true;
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
  LoadReviewFile(GetReviewFilePath(), &m_review);
  std::string bytes;
  size_t n = size_t(std::max(m_score.SlotCount, 0));
  if (!ReadFilePrefix(GetScoreFilePath(), SCORE_FILE_FIXED_SIZE + 3 * n, bytes)) return false;
  return ParseScoreFile(bytes, &m_score) == ScoreFileResult::Ok;
}

bool CUserList::SaveScores() const {
  std::string path = GetScoreFilePath();
  if (path.empty()) return false;
  SaveReviewFile(GetReviewFilePath(), m_review);
  return WriteFileAtomic(path, FormatScoreFile(m_score));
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
  return *average;
}

void CUserList::RecordMiss(int mode, int32_t caption) {
  if (!IsReviewMode(mode) || m_score.ScoreKeyText.empty()) return;
  int64_t slot = int64_t(caption) + m_score.SlotBase;
  if (slot < 0 || slot >= m_score.SlotCount) return;
  m_review.Record(mode, int32_t(slot), -1, false, ReviewToday());
  SaveReviewFile(GetReviewFilePath(), m_review);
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
      total = practice;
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
  if (key.Create(RegHive::CurrentUser, USER_PROFILE_KEY) != REG_ERROR_SUCCESS) return true;
  char movie[16];
  std::snprintf(movie, sizeof movie, "%08x", unsigned(movieId));
  // Single failures are not reported: the profile is a convenience record.
  key.SetString("userName", name);
  key.SetString("movie", movie);
  key.SetDword("iCncConf", uint32_t(iCncConf));
  key.SetDword("iStudyLevel", uint32_t(iStudyLevel));
  key.SetDword("iRoleIndex", uint32_t(iRoleIndex));
  key.SetDword("iPronMode", uint32_t(iPronMode));
  key.SetDword("iPronIndex", uint32_t(iPronIndex));
  key.SetDword("iDictMode", uint32_t(iDictMode));
  key.SetDword("iDictIndex", uint32_t(iDictIndex));
  return true;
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
