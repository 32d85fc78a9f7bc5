#pragma once
// The mixer model over the ALSA simple mixer of the first sound card.
//
//   line 0          speakers destination: the "Master" playback volume (else the
//                   first element with a playback volume); VOLUME 1, MUTE 2
//   line 1          recording destination; its sources are the capture elements
//   line 0x100+k    capture element k; VOLUME and MUTE from its capture volume and
//                   capture switch
//   control 3       the recording selector: the capture-source enumeration as a MUX,
//                   or else the capture switches of the capture elements as a MIXER
//
// Elements (and enumeration items) whose name says "mic" are of microphone type.
// The device name is the card's name.

#include <memory>
#include <string>

#include "audio/mixer_device.h"

namespace tv {

class CAlsaMixerSystem : public IMixerSystem {
 public:
  // device: an ALSA control device ("hw:1", "pulse"); empty for the first card.
  explicit CAlsaMixerSystem(std::string device = std::string()) : m_device(std::move(device)) {}
  unsigned DeviceCount() override;
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;

 private:
  std::string m_device;
};

}  // namespace tv
