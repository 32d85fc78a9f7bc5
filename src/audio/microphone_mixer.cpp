/*
 * Walks the first mixer device to find the microphone, select it for recording and set its level.
 * Open comes first; FindMicrophoneLine must then precede SetMicrophoneVolume, and
 * FindMicrophoneInput must precede SelectMicrophoneInput, because the finders leave their results
 * in members that the setters read. The two pairs do not depend on each other. m_line is scratch
 * space that each line query overwrites.
 */
#include "audio/microphone_mixer.h"

#include <algorithm>
#include <vector>

namespace tv {

namespace {

// Upper bound of nStepLimit: a control of 65536 steps would give 65535 and is held to 32767.
constexpr uint32_t STEP_LIMIT_CAP = 32767;

}  // namespace

bool CMicrophoneMixer::Open() {
  m_nDevices = m_system.DeviceCount();
  m_device.reset();
  m_caps = MixerCaps();
  if (m_nDevices == 0) return true;
  m_device = m_system.OpenDevice(0);
  if (!m_device) return false;
  if (!m_device->GetCaps(m_caps)) {
    // GetDeviceName reads m_caps, so nothing a failed query may have put there is kept.
    m_caps = MixerCaps();
    return false;
  }
  return true;
}

bool CMicrophoneMixer::FindMicrophoneLine() {
  uint32_t destinations = 0;
  if (m_device) {
    MixerCaps caps;
    if (m_device->GetCaps(caps)) {
      m_caps = caps;
      destinations = caps.cDestinations;
    }
  }
  for (uint32_t d = 0; d < destinations; ++d) {
    if (!m_device->GetDestination(d, m_line)) continue;
    // No break: the last recording destination wins.
    if (m_line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
      m_nRecordingDest = int16_t(d);
      m_nRecordingSources = int16_t(m_line.cConnections);
      m_dwRecordingDestLineId = m_line.dwLineID;
      m_strRecordingDestName = m_line.szName;
    }
  }
  if (!m_device) return true;
  // Here the first microphone wins, unlike the destinations above. Until a recording destination
  // has been found the count is 0 and no source is asked for.
  for (int j = 0; j < m_nRecordingSources; ++j) {
    if (!m_device->GetSource(uint32_t(m_nRecordingDest), uint32_t(j), m_line)) continue;
    if (m_line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
      m_micSource.nSource = int16_t(j);
      m_micSource.dwLineID = m_line.dwLineID;
      ReadMicrophoneControls();
      break;
    }
  }
  return true;
}

void CMicrophoneMixer::ReadMicrophoneControls() {
  if (!m_device->GetLineById(m_micSource.dwLineID, m_line) || m_line.cControls == 0) return;
  std::vector<MixerControl> controls;
  if (!m_device->GetLineControls(m_micSource.dwLineID, controls)) return;
  // There is no early exit, so the last control of each type is the one kept.
  for (const MixerControl& c : controls) {
    if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
      // Steps minus one as unsigned: a control reporting no steps ends up at the cap.
      m_micSource.nStepLimit = std::min(c.cSteps - 1u, STEP_LIMIT_CAP);
      m_micSource.volume = c;
    } else if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
      m_micSource.mute = c;
    }
  }
}

// True means that a selector with at least one item exists, not that a microphone was found among
// its items. A MIXER is preferred to a MUX when the line has both.
bool CMicrophoneMixer::FindMicrophoneInput() {
  if (!m_device) return false;
  MixerLine recording;
  if (!m_device->GetLineByComponentType(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, recording)) return false;
  MixerControl selector;
  if (m_device->GetControlByType(recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MIXER, selector)) {
    m_dwSelectorType = MIXERCONTROL_CONTROLTYPE_MIXER;
  } else if (m_device->GetControlByType(recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, selector)) {
    m_dwSelectorType = MIXERCONTROL_CONTROLTYPE_MUX;
  } else {
    return false;
  }
  m_dwSelectorId = selector.dwControlID;
  m_cSelectorItems = selector.cMultipleItems;
  if (m_cSelectorItems == 0) return false;

  std::vector<MixerListItem> items;
  if (!m_device->GetListText(m_dwSelectorId, items)) return true;
  bool found = false;
  // The type of the line behind an item decides first. Names are compared only when no item leads
  // to a microphone line, so a matching line late in the list beats a matching name early in it.
  for (size_t i = 0; i < items.size() && !found; ++i) {
    MixerLine line;
    if (m_device->GetLineById(items[i].dwParam1, line) &&
        line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
      m_nMicrophoneItem = uint32_t(i);
      found = true;
    }
  }
  for (size_t i = 0; i < items.size() && !found; ++i) {
    if (items[i].szName == "Microphone") {
      m_nMicrophoneItem = uint32_t(i);
      found = true;
    }
  }
  return true;
}

// Reads the whole selector, changes it and writes it back. With values {1, 0, 0} and the
// microphone as item 2, state 1 writes {0, 0, 1} to a MUX and {1, 0, 1} to a MIXER. State 0 clears
// just the microphone item on either type.
bool CMicrophoneMixer::SelectMicrophoneInput(int state) {
  if (!m_device || m_cSelectorItems == 0 || m_nMicrophoneItem >= m_cSelectorItems) return false;
  std::vector<uint32_t> values;
  if (!m_device->GetControlValues(m_dwSelectorId, 1, m_cSelectorItems, values) ||
      values.size() != m_cSelectorItems)
    return false;
  if (state != 0 && m_dwSelectorType == MIXERCONTROL_CONTROLTYPE_MUX)
    std::fill(values.begin(), values.end(), 0u);
  values[m_nMicrophoneItem] = state != 0 ? 1u : 0u;
  return m_device->SetControlValues(m_dwSelectorId, 1, m_cSelectorItems, values);
}

// Rounds down to a whole step, then scales that step to 0..65535 with rounding. For s = 10 the
// step is 20 / 3 = 6, and (6 * 65535 + 5) / 10 gives 39321. For s = 1 the step, and so the result,
// is 0. The products are 64-bit because a large s would overflow 32 bits.
uint32_t CMicrophoneMixer::TwoThirdsOnGrid(uint32_t s) {
  if (s == 0) return 0;
  const uint64_t a = uint64_t(2) * s / 3;
  return uint32_t((a * 65535 + s / 2) / s);
}

bool CMicrophoneMixer::SetMicrophoneVolume() {
  // Without a volume control of the microphone there is nothing to write to (an empty
  // control description would name some other control), and a one-step control has
  // no two-thirds value.
  if (!m_device || !HasMicrophoneVolume() || m_micSource.nStepLimit == 0) return false;
  const MixerControl& c = m_micSource.volume;
  // The model devices refuse an item count other than the control's own, which is 0 for a plain
  // volume. One value is still needed then, hence the max below; channel count 1 spreads it over
  // all channels.
  const uint32_t items =
      (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0 ? c.cMultipleItems : 0;
  const std::vector<uint32_t> values(std::max<uint32_t>(items, 1),
                                     TwoThirdsOnGrid(m_micSource.nStepLimit));
  return m_device->SetControlValues(c.dwControlID, 1, items, values);
}

}  // namespace tv
