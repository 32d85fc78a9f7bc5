#include "captions/caption_data.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "base/file_util.h"
#include "captions/caption_file.h"
#include "platform/drives.h"

namespace tv {

void CaptionLists::ClearLists() {
  Languages.clear();
  Captions.clear();
  RolePlays.clear();
  RoleBase.clear();
  Scenes.clear();
  PracticeSentences.clear();
}

namespace {

// Closes the descriptor on every way out of Load.
class FileHandle {
 public:
  explicit FileHandle(int fd) : m_fd(fd) {}
  ~FileHandle() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

void CCaptionData::Load(const std::string& path) {
  if (path.empty()) {
    ShowCaptionMessage(CAPTION_MSG_NO_FILE_NAME);
    return;
  }
  // The path builders give the disc's Windows form; resolve it as every file the
  // player opens is resolved. A drive without the disc gives no file to open.
  const std::string resolved = ResolvePath(path);
  // Only a regular file is a caption file: a FIFO or a device in its place (a disc can
  // carry them) would hold the reading for ever, a folder does not open on the disc's
  // own system. Such a file counts as one that cannot be opened.
  uint64_t size = 0;
  FileHandle file(resolved.empty() ? -1 : OpenRegularFile(resolved, &size));
  m_bLastRead = m_bLastCut = false;
  if (file.Get() < 0) {
    // The model keeps what it held (ordering it again changes nothing).
    OrderRolePlays();
    return;
  }
  FileByteSource source(file.Get(), size);
  LoadFromSource(source);
}

void CCaptionData::LoadFromSource(CaptionByteSource& source) {
  Reset();
  CaptionReadResult result = ReadCaptionStream(source, m_data, ProcessCaptionReaderCarry());
  if (result.m_bFatal) CaptionFatal(result.m_message);
  m_bLastRead = true;
  m_bLastCut = result.m_bCut;
  OrderRolePlays();
}

void CCaptionData::Reset() {
  m_data.ClearLists();
  RebuildTimeIndex();
}

std::string CCaptionData::GetCaptionText(int32_t i, int32_t language) const {
  if (i < 0 || i >= GetCaptionCount()) return {};
  const std::vector<std::string>& texts = m_data.Captions[size_t(i)].Texts;
  if (language < 0 || size_t(language) >= texts.size()) return {};
  return texts[size_t(language)];
}

std::string CCaptionData::GetCaptionRoleName(int32_t i) const {
  if (i < 0 || i >= GetCaptionCount()) return {};
  return GetRoleName(m_data.Captions[size_t(i)].Role);
}

std::string CCaptionData::GetRoleName(int32_t role) const {
  if (role < 0 || role >= GetRoleBaseCount()) return {};
  return m_data.RoleBase[size_t(role)].Name;
}

void CCaptionData::OrderRolePlays() {
  // The character with the most lines comes first in every role choice; equals keep
  // their file order.
  std::stable_sort(m_data.RolePlays.begin(), m_data.RolePlays.end(),
                   [](const RolePlayUnit& a, const RolePlayUnit& b) {
                     return a.Captions.size() > b.Captions.size();
                   });
  const size_t count = m_data.Captions.size();
  for (const RolePlayUnit& unit : m_data.RolePlays) {
    for (int32_t index : unit.Captions) {
      if (index >= 0 && size_t(index) < count) m_data.Captions[size_t(index)].Role = unit.Role;
    }
  }
  RebuildTimeIndex();
}

void CCaptionData::RebuildTimeIndex() {
  m_startMax.clear();
  m_nTimeIndexEnd = m_data.Captions.size();
  double running = -INFINITY;
  for (size_t k = 0; k < m_data.Captions.size(); ++k) {
    double start = m_data.Captions[k].Start;
    if (std::isnan(start)) {
      m_nTimeIndexEnd = k;
      break;
    }
    running = std::max(running, start);
    m_startMax.push_back(running);
  }
}

int32_t CCaptionData::FindCaptionAt(double t) const {
  // Same answer as walking from caption 0 while Start <= t: the walk stops at the
  // first caption with Start > t, which is the first place where the running maximum
  // of Start exceeds t. A Start that is not a number stops the walk whatever t is.
  const size_t count = m_data.Captions.size();
  if (count == 0) return 0;
  if (std::isnan(t)) return -1;
  auto it = std::upper_bound(m_startMax.begin(), m_startMax.end(), t);
  size_t stop = it == m_startMax.end() ? m_nTimeIndexEnd : size_t(it - m_startMax.begin());
  if (stop >= count) return 0;
  return int32_t(stop) - 1;
}

}  // namespace tv
