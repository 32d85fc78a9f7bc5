#pragma once
// The machine's mixer: the PulseAudio (or PipeWire) server when one answers, the ALSA
// mixer of the first card otherwise. Chosen afresh each time the device count is
// asked, so a server that starts later is found by the next Open.

#include <memory>

#include "audio/alsa_mixer.h"
#include "audio/mixer_device.h"
#include "audio/pulse_mixer.h"

namespace tv {

class CDefaultMixerSystem : public IMixerSystem {
 public:
  unsigned DeviceCount() override;
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;
  bool UsesPulse() const { return m_bPulse; }

 private:
  CPulseMixerSystem m_pulse;
  CAlsaMixerSystem m_alsa;
  bool m_bPulse = false;
};

}  // namespace tv
