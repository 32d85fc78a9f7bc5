/*
 * Reads the sound file on the caller's thread and hands the samples to a new thread that opens the
 * output, writes and drains it, then queues done to the context's thread. Each thread is kept as a
 * Job until a later Play joins it through Reap or the destructor waits for it. The mutex guards
 * the job list alone.
 */
#include "learning/feedback_player.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cstdio>

#include "board/audio_device.h"
#include "board/settings.h"

namespace tv {

struct CFeedbackPlayer::Job {
  std::thread thread;
  std::atomic<bool> finished{false};
};

CFeedbackPlayer::~CFeedbackPlayer() {
  std::vector<std::shared_ptr<Job>> jobs;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    jobs.swap(m_jobs);
  }
  for (const std::shared_ptr<Job>& job : jobs)
    if (job->thread.joinable()) job->thread.join();
}

void CFeedbackPlayer::Reap() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    if ((*it)->finished) {
      (*it)->thread.join();
      it = m_jobs.erase(it);
    } else {
      ++it;
    }
  }
}

void CFeedbackPlayer::Play(const std::string& path, std::function<void()> done) {
  Reap();
  auto samples = std::make_shared<std::vector<int16_t>>();
  std::string error;
  if (!board::ReadAudioFile(path, samples.get(), &error, 30.0)) {
    std::fprintf(stderr, "talvenor sound: %s\n", error.c_str());
    if (done) done();
    return;
  }
  // The thread gets a raw pointer to the job, which stays valid because the list lets go of a job
  // only after joining it.
  auto job = std::make_shared<Job>();
  QObject* context = m_context;
  // The device blocks while it plays, so it is opened and fed on the sound's thread.
  job->thread = std::thread([job_ = job.get(), samples, context, done = std::move(done)]() mutable {
    std::string why;
    board::CAudioDevices devices(board::LoadSpeechSettings().audio);
    if (std::unique_ptr<board::IAudioOutput> out = devices.OpenOutput(&why)) {
      out->Write(samples->data(), static_cast<long>(samples->size()));
      out->Drain();
    } else {
      std::fprintf(stderr, "talvenor sound: %s\n", why.c_str());
    }
    if (done) QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    // Marked last, after done has been queued: Reap joins a finished job, so that join waits for
    // little more than the thread's return.
    job_->finished = true;
  });
  std::lock_guard<std::mutex> lock(m_mutex);
  m_jobs.push_back(std::move(job));
}

}  // namespace tv
