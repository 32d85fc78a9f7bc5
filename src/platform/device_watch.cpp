#include "platform/device_watch.h"

#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/winmsg.h"

namespace tv {
namespace {

// The mount table named for tests, or "" for the process's own.
std::string MountTableFile() {
  const char* env = std::getenv("TALVENOR_MOUNT_TABLE");
  return env && *env ? env : "";
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// The installer's mapped folders (the Drives values that DriveTable takes).
std::vector<std::string> MappedFolders() {
  std::vector<std::string> out;
  RegKey key;
  std::vector<RegValueData> values;
  if (key.Open(RegHive::CurrentUser, DRIVES_KEY) == REG_ERROR_SUCCESS &&
      key.EnumValues(&values) == REG_ERROR_SUCCESS) {
    for (const auto& v : values)
      if (v.name.size() == 1 && v.type == REG_TYPE_SZ && !v.data.empty())
        out.push_back(v.data);
  }
  return out;
}

}  // namespace

CDeviceWatcher::CDeviceWatcher(QObject* window, QObject* parent) : QObject(parent), m_window(window) {
  m_quiet.setSingleShot(true);
  m_longest.setSingleShot(true);
  connect(&m_quiet, &QTimer::timeout, this, &CDeviceWatcher::Settle);
  connect(&m_longest, &QTimer::timeout, this, &CDeviceWatcher::Settle);
}

CDeviceWatcher::~CDeviceWatcher() { Stop(); }

void CDeviceWatcher::Start() {
  Stop();
  m_started = true;
  m_drives = Snapshot();
  m_files = std::make_unique<QFileSystemWatcher>();
  connect(m_files.get(), &QFileSystemWatcher::fileChanged, this, &CDeviceWatcher::OnChange);
  connect(m_files.get(), &QFileSystemWatcher::directoryChanged, this, &CDeviceWatcher::OnChange);
  if (MountTableFile().empty()) {
    // The kernel marks /proc/self/mounts with POLLPRI | POLLERR when a mount comes or goes.
    m_mountsFd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (m_mountsFd >= 0) {
      m_mounts = std::make_unique<QSocketNotifier>(m_mountsFd, QSocketNotifier::Exception);
      connect(m_mounts.get(), &QSocketNotifier::activated, this, &CDeviceWatcher::OnChange);
    }
  }
  Rewatch();
}

void CDeviceWatcher::Stop() {
  m_started = false;
  m_quiet.stop();
  m_longest.stop();
  m_files.reset();
  m_mounts.reset();
  if (m_mountsFd >= 0) ::close(m_mountsFd);
  m_mountsFd = -1;
  m_lost = m_arrived = false;
}

// Each CD-ROM letter with the folder it shows and that folder's identity, so that a
// folder or disc swapped for another under the same name counts as a change too.
std::map<char, std::string> CDeviceWatcher::Snapshot() const {
  std::map<char, std::string> out;
  const DriveTable table = DriveTable::Current();
  for (const auto& d : table.Drives()) {
    if (d.type != DRIVE_CDROM) continue;
    std::string state;
    struct stat st{};
    if (!d.root.empty() && ::stat(d.root.c_str(), &st) == 0)
      state = d.root + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino);
    out[d.letter] = state;
  }
  return out;
}

// Watches the test's mount table, the registry's folder (a changed mapping) and each
// mapped folder with the nearest folder above it that exists, so that its removal,
// renaming and return are all seen. Folders come and go, so this is redone on every
// change.
void CDeviceWatcher::Rewatch() {
  if (!m_files) return;
  std::set<QString> wanted;
  auto add = [&](const std::string& p) {
    if (!p.empty() && Exists(p)) wanted.insert(QString::fromStdString(p));
  };
  const std::string table = MountTableFile();
  if (!table.empty() && table != "/dev/null") {
    add(table);
    add(ParentOf(table));
  }
  add(ParentOf(RegHiveFile(RegHive::CurrentUser)));
  for (const auto& folder : MappedFolders()) {
    add(folder);
    std::string up = ParentOf(folder);
    while (up != "/" && !Exists(up)) up = ParentOf(up);
    add(up);
  }
  QStringList drop;
  for (const QString& p : m_files->files() + m_files->directories())
    if (!wanted.count(p)) drop << p;
  if (!drop.isEmpty()) m_files->removePaths(drop);
  const QStringList have = m_files->files() + m_files->directories();
  QStringList more;
  for (const QString& p : wanted)
    if (!have.contains(p)) more << p;
  if (!more.isEmpty()) m_files->addPaths(more);
}

// Every change is compared with the drives as last seen at once, so that a disc that
// goes and comes back within one burst still counts as gone.
void CDeviceWatcher::OnChange() {
  if (!m_started) return;
  const std::map<char, std::string> now = Snapshot();
  for (const auto& [letter, state] : m_drives) {
    if (state.empty()) continue;
    auto it = now.find(letter);
    if (it == now.end() || it->second != state) m_lost = true;
  }
  for (const auto& [letter, state] : now) {
    if (state.empty()) continue;
    auto it = m_drives.find(letter);
    if (it == m_drives.end() || it->second != state) m_arrived = true;
  }
  m_drives = now;
  Rewatch();
  if (m_lost || m_arrived) {
    m_quiet.start(QUIET_MS);
    if (!m_longest.isActive()) m_longest.start(LONGEST_MS);
  }
}

void CDeviceWatcher::Settle() {
  m_quiet.stop();
  m_longest.stop();
  if (!m_started || !(m_lost || m_arrived)) return;
  // A removal outweighs an arrival in the same burst: the window must look.
  const unsigned event = m_lost ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEARRIVAL;
  m_lost = m_arrived = false;
  PostWinMessage(m_window, WM_DEVICECHANGE, event, 0);
}

}  // namespace tv
