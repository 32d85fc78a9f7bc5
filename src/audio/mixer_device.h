#pragma once
// The mixer model the microphone and volume code walks: a device with destination
// lines (speakers, recording), each fed by source lines, and controls on lines. The
// shapes, type codes and flags are those of the classic sound-card mixer, so that the
// walks read the same on every backend (PulseAudio, ALSA, the fake of the tests).
//
// Volume controls always speak 0..65535 here; each backend scales to its own range.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tv {

// Line component types.
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;

// Control types.
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;

// Control flags.
constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x1;
constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;

// Names are kept to the 64 bytes a mixer name may hold.
constexpr size_t MIXER_NAME_CHARS = 64;

struct MixerCaps {
  std::string szPname;        // product name of the device
  uint32_t cDestinations = 0;
};

struct MixerLine {
  uint32_t dwDestination = 0;
  uint32_t dwSource = 0;
  uint32_t dwLineID = 0;
  uint32_t dwComponentType = 0;
  uint32_t cChannels = 0;
  uint32_t cConnections = 0;  // source lines of a destination
  uint32_t cControls = 0;
  std::string szName;
};

struct MixerControl {
  uint32_t dwControlID = 0;
  uint32_t dwControlType = 0;
  uint32_t fdwControl = 0;
  uint32_t cMultipleItems = 0;  // items of a MIXER or MUX selector
  uint32_t dwMinimum = 0;
  uint32_t dwMaximum = 0;
  uint32_t cSteps = 0;
  std::string szName;
};

// One item of a selector: the line it stands for and its name.
struct MixerListItem {
  uint32_t dwParam1 = 0;  // line identifier
  std::string szName;
};

// An opened mixer device. Every call returns false when the device does not answer;
// no call waits longer than about a second.
class IMixerDevice {
 public:
  virtual ~IMixerDevice() = default;

  virtual bool GetCaps(MixerCaps& caps) = 0;
  virtual bool GetDestination(uint32_t destination, MixerLine& line) = 0;
  virtual bool GetSource(uint32_t destination, uint32_t source, MixerLine& line) = 0;
  virtual bool GetLineById(uint32_t lineId, MixerLine& line) = 0;
  virtual bool GetLineByComponentType(uint32_t componentType, MixerLine& line) = 0;
  // All controls of a line, or the first of a type.
  virtual bool GetLineControls(uint32_t lineId, std::vector<MixerControl>& controls) = 0;
  virtual bool GetControlByType(uint32_t lineId, uint32_t controlType, MixerControl& control) = 0;
  // Item texts of a selector.
  virtual bool GetListText(uint32_t controlId, std::vector<MixerListItem>& items) = 0;
  // Values of a control: channels × max(items, 1) values, the items of channel 0
  // first. channels 1 reads (or writes) the control as one uniform value; a larger
  // count than the control has is refused.
  virtual bool GetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                                std::vector<uint32_t>& values) = 0;
  virtual bool SetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                                const std::vector<uint32_t>& values) = 0;
};

// The set of mixer devices of the machine.
class IMixerSystem {
 public:
  virtual ~IMixerSystem() = default;
  virtual unsigned DeviceCount() = 0;
  // nullptr when the device cannot be opened.
  virtual std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) = 0;
};

}  // namespace tv
