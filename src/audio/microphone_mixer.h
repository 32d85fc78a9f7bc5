#pragma once
// The recording side of the first mixer device: finds the microphone line that feeds
// the recording destination, makes the microphone the recording source and sets its
// recording volume. One instance lives for the whole run (see audio_objects.h).

#include <cstdint>
#include <memory>
#include <string>

#include "audio/mixer_device.h"

namespace tv {

class CMicrophoneMixer {
 public:
  // The mixer system is not owned and must outlive this object.
  explicit CMicrophoneMixer(IMixerSystem& system) : m_system(system) {}
  CMicrophoneMixer(const CMicrophoneMixer&) = delete;
  CMicrophoneMixer& operator=(const CMicrophoneMixer&) = delete;

  // Opens device 0. True also when the machine has no mixer device at all (then
  // nothing is open). The device's change notifications are not used, so no window
  // is taken.
  bool Open();
  // Looks up the recording destination and its microphone source; true in every case.
  bool FindMicrophoneLine();
  // Product name of the opened device; empty when none is open.
  std::string GetDeviceName() const { return m_caps.szPname; }
  // Finds the recording-source selector and the microphone among its items.
  bool FindMicrophoneInput();
  // Sets (state 1) or clears the microphone item of the selector. A MUX keeps only the
  // microphone; a MIXER keeps the other items as they are.
  bool SelectMicrophoneInput(int state);
  // Sets the microphone's recording volume to two thirds of full scale.
  bool SetMicrophoneVolume();

  // What the searches found, for the callers' checks and the tests.
  bool IsOpen() const { return m_device != nullptr; }
  unsigned DeviceCount() const { return m_nDevices; }
  uint32_t SelectorType() const { return m_dwSelectorType; }
  uint32_t SelectorItemCount() const { return m_cSelectorItems; }
  uint32_t MicrophoneItem() const { return m_nMicrophoneItem; }
  int16_t RecordingDestination() const { return m_nRecordingDest; }
  int16_t RecordingSourceCount() const { return m_nRecordingSources; }
  const std::string& RecordingDestinationName() const { return m_strRecordingDestName; }
  int16_t MicrophoneSource() const { return m_micSource.nSource; }
  uint32_t MicrophoneLineId() const { return m_micSource.dwLineID; }
  uint32_t MicrophoneStepLimit() const { return m_micSource.nStepLimit; }
  bool HasMicrophoneVolume() const {
    return m_micSource.volume.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
  }

  // Two thirds of full scale on a control of s + 1 steps; 0 for s 0.
  static uint32_t TwoThirdsOnGrid(uint32_t s);

 private:
  struct MicrophoneSourceRecord {
    int16_t nSource = 0;
    uint32_t dwLineID = 0;
    uint32_t nStepLimit = 0;
    MixerControl volume;
    MixerControl mute;
  };

  void ReadMicrophoneControls();

  IMixerSystem& m_system;
  unsigned m_nDevices = 0;
  std::unique_ptr<IMixerDevice> m_device;
  MixerCaps m_caps;
  MixerLine m_line;
  uint32_t m_dwSelectorType = 0;
  uint32_t m_dwSelectorId = 0;
  uint32_t m_cSelectorItems = 0;
  uint32_t m_nMicrophoneItem = 0;
  MicrophoneSourceRecord m_micSource;
  int16_t m_nRecordingDest = 0;
  int16_t m_nRecordingSources = 0;
  uint32_t m_dwRecordingDestLineId = 0;
  std::string m_strRecordingDestName;
};

}  // namespace tv
