#pragma once
// The device-change notification of the player's window: watches what the drive table
// is made of (the mount table and the installer's mapped folders, see drives.h) and
// posts WM_DEVICECHANGE to the window when a drive lost or got its disc. The window
// then asks whether its disc is still there. See docs/devices.md.

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

class QFileSystemWatcher;
class QSocketNotifier;

namespace tv {

constexpr unsigned DBT_DEVICEARRIVAL = 0x8000;
constexpr unsigned DBT_DEVICEREMOVECOMPLETE = 0x8004;

class CDeviceWatcher : public QObject {
  Q_OBJECT

 public:
  // Quiet time after the last change before the one message of a burst is posted, and
  // the longest a steady stream of changes can hold it back.
  static constexpr int QUIET_MS = 200;
  static constexpr int LONGEST_MS = 1000;

  explicit CDeviceWatcher(QObject* window, QObject* parent = nullptr);
  ~CDeviceWatcher() override;

  // Takes the drives as they are now and watches them; Start while started starts anew.
  void Start();
  // No message is posted after Stop, not even for a change already seen.
  void Stop();
  bool IsStarted() const { return m_started; }

 private:
  void OnChange();
  void Settle();
  void Rewatch();
  std::map<char, std::string> Snapshot() const;

  QObject* m_window;
  bool m_started = false;
  std::unique_ptr<QFileSystemWatcher> m_files;
  std::unique_ptr<QSocketNotifier> m_mounts;
  int m_mountsFd = -1;
  QTimer m_quiet;
  QTimer m_longest;
  std::map<char, std::string> m_drives;  // CD-ROM letter -> the folder it shows ("" no disc)
  bool m_lost = false, m_arrived = false;
};

}  // namespace tv
