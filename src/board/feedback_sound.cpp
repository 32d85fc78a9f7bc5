/*
 * Decodes a sound file into memory, then gives the samples to a thread that blocks on the output
 * device while the calling thread runs Qt events until playback has ended.
 */
#include "board/feedback_sound.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "board/audio_device.h"
#include "board/settings.h"

namespace tv {

bool PlaySoundToEnd(const std::string& path) {
  std::vector<int16_t> samples;
  std::string error;
  if (!board::ReadAudioFile(path, &samples, &error, 30.0)) {
    std::fprintf(stderr, "talvenor sound: %s\n", error.c_str());
    return false;
  }
  board::CAudioDevices devices(board::LoadSpeechSettings().audio);
  std::unique_ptr<board::IAudioOutput> out = devices.OpenOutput(&error);
  if (!out) {
    std::fprintf(stderr, "talvenor sound: %s\n", error.c_str());
    return false;
  }
  std::atomic<bool> done{false};
  bool ok = true;
  // The device blocks while it plays; the window's thread keeps painting meanwhile.
  std::thread player([&] {
    ok = out->Write(samples.data(), static_cast<long>(samples.size())) && out->Drain();
    done = true;
  });
  // Each pass handles pending events for about 10 ms at most, leaving clicks and keys queued, then
  // sleeps 5 ms so an empty queue does not spin.
  while (!done) {
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The thread uses samples, out and ok by reference, so it must end before they do.
  player.join();
  return ok;
}

}  // namespace tv
