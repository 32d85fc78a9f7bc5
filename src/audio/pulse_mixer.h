#pragma once
// The mixer model over a PulseAudio (or PipeWire-Pulse) server.
//
//   line 0            speakers destination: the default sink; VOLUME 1, MUTE 2
//   line 1            recording destination; its sources are the inputs (sources that
//                     are no sink monitors), its selector is a MUX (id 3) whose set
//                     item is the default source
//   line 0x100000+i   the source of server index i; VOLUME and MUTE of that source
//
// A source is of microphone type when its active port, name or description says
// "mic". The device name is the description of the default sink's card. Every call
// to the server is bounded by PULSE_TIMEOUT; the server is never autospawned.

#include <chrono>
#include <memory>

#include "audio/mixer_device.h"

namespace tv {

constexpr std::chrono::milliseconds PULSE_TIMEOUT{1000};

class CPulseConnection;

class CPulseMixerSystem : public IMixerSystem {
 public:
  // server: as PULSE_SERVER would name it; empty for the usual server.
  explicit CPulseMixerSystem(std::string server = std::string());
  ~CPulseMixerSystem() override;
  // 1 when a server answers, else 0.
  unsigned DeviceCount() override;
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;

 private:
  std::string m_server;
  std::unique_ptr<CPulseConnection> m_probe;  // kept from DeviceCount for OpenDevice
};

// True when the source's port, name or description names a microphone ("mic" as the
// start of a word, letter case ignored).
bool SaysMicrophone(const std::string& text);

}  // namespace tv
