/*
 * DeviceCount makes the choice of backend that OpenDevice then follows, so it must be called
 * first; before any count OpenDevice goes to ALSA.
 */
#include "audio/default_mixer.h"

namespace tv {

unsigned CDefaultMixerSystem::DeviceCount() {
  const unsigned pulse = m_pulse.DeviceCount();
  m_bPulse = pulse > 0;
  return m_bPulse ? pulse : m_alsa.DeviceCount();
}

std::unique_ptr<IMixerDevice> CDefaultMixerSystem::OpenDevice(unsigned index) {
  return m_bPulse ? m_pulse.OpenDevice(index) : m_alsa.OpenDevice(index);
}

}  // namespace tv
