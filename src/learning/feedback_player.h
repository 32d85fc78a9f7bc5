#pragma once
// The feedback sounds of the learning screens played without holding the window: the
// sound plays on a thread of its own and its end comes back as a call on the window's
// thread, the way the end of a replay comes back as a message.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace tv {

class CFeedbackPlayer {
 public:
  // done runs on context's thread; context outlives the player.
  explicit CFeedbackPlayer(QObject* context) : m_context(context) {}
  // Waits for sounds still playing (a feedback sound lasts a second or two).
  ~CFeedbackPlayer();
  CFeedbackPlayer(const CFeedbackPlayer&) = delete;
  CFeedbackPlayer& operator=(const CFeedbackPlayer&) = delete;

  // Plays the WAV at path (a path of this system) and calls done once it has been
  // heard. A file that cannot be read calls done before Play returns; a sound output
  // that cannot be opened calls it as soon as that is known. Either way the caller
  // goes on, as after a sound that could not be played.
  void Play(const std::string& path, std::function<void()> done);

 private:
  struct Job;
  void Reap();

  QObject* m_context;
  std::mutex m_mutex;
  std::vector<std::shared_ptr<Job>> m_jobs;
};

}  // namespace tv
