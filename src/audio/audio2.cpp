// The output-volume library shipped beside the player as "audio2.dll": the master
// output volume as a float from 0.0 (silence) to 1.0. Each call opens the machine's
// mixer, does its one read or write and closes it again, as its callers load the
// library for one call only.

#include <cmath>
#include <vector>

#include "audio/default_mixer.h"
#include "audio/volume_scale.h"

namespace {

// The volume control of line 0, the master output on every backend.
bool OpenMaster(tv::CDefaultMixerSystem& system, std::unique_ptr<tv::IMixerDevice>& device,
                tv::MixerControl& control) {
  if (system.DeviceCount() == 0) return false;
  device = system.OpenDevice(0);
  return device && device->GetControlByType(0, tv::MIXERCONTROL_CONTROLTYPE_VOLUME, control);
}

}  // namespace

extern "C" float GetVolume() {
  tv::CDefaultMixerSystem system;
  std::unique_ptr<tv::IMixerDevice> device;
  tv::MixerControl control;
  std::vector<uint32_t> values;
  if (!OpenMaster(system, device, control) ||
      !device->GetControlValues(control.dwControlID, 1, 0, values) || values.empty())
    return 0.0f;
  return float(values[0]) / float(tv::MIXER_VOLUME_MAX);
}

extern "C" void SetVolume(float volume) {
  if (!(volume >= 0.0f)) volume = 0.0f;  // also a NaN
  if (volume > 1.0f) volume = 1.0f;
  tv::CDefaultMixerSystem system;
  std::unique_ptr<tv::IMixerDevice> device;
  tv::MixerControl control;
  if (!OpenMaster(system, device, control)) return;
  const uint32_t value = uint32_t(std::lround(double(volume) * tv::MIXER_VOLUME_MAX));
  device->SetControlValues(control.dwControlID, 1, 0, {value});
}
