/*
 * Answers mixer queries from the FakeMixerState that the test holds, so changes the test makes
 * also reach devices already open. Each query override first looks for its own call in the failing
 * set and otherwise falls through to CModelMixerDevice. That base class copies the shared model in
 * through Refresh and sends accepted writes back through Write, which also logs them.
 */
#include "audio/fake_mixer_device.h"

namespace tv {

std::vector<uint32_t> FakeMixerState::Values(uint32_t controlId) {
  const MixerModelControl* c = model.FindControl(controlId);
  return c ? c->values : std::vector<uint32_t>();
}

bool CFakeMixerDevice::Refresh(MixerModel& model) {
  model = m_state->model;
  return true;
}

// The control passed in belongs to the device's own copy of the model, so its twin in the shared
// state is looked up by identifier.
bool CFakeMixerDevice::Write(const MixerModelControl& control, const std::vector<uint32_t>& values) {
  MixerModelControl* c = m_state->model.FindControl(control.control.dwControlID);
  if (!c) return false;  // gone from the device since the model was read
  c->values = values;
  // The base class has already widened and clamped the values: setting a two-channel volume with
  // the single value 70000 is logged as {65535, 65535}. A call it refuses, or one stopped by the
  // failing set, leaves no entry.
  m_state->writes.push_back({control.control.dwControlID, values});
  return true;
}

bool CFakeMixerDevice::GetCaps(MixerCaps& caps) {
  return !Fails(FakeMixerCall::Caps) && CModelMixerDevice::GetCaps(caps);
}
bool CFakeMixerDevice::GetDestination(uint32_t destination, MixerLine& line) {
  return !Fails(FakeMixerCall::Destination) && CModelMixerDevice::GetDestination(destination, line);
}
bool CFakeMixerDevice::GetSource(uint32_t destination, uint32_t source, MixerLine& line) {
  return !Fails(FakeMixerCall::Source) && CModelMixerDevice::GetSource(destination, source, line);
}
bool CFakeMixerDevice::GetLineById(uint32_t lineId, MixerLine& line) {
  return !Fails(FakeMixerCall::LineById) && CModelMixerDevice::GetLineById(lineId, line);
}
bool CFakeMixerDevice::GetLineByComponentType(uint32_t componentType, MixerLine& line) {
  return !Fails(FakeMixerCall::LineByComponentType) &&
         CModelMixerDevice::GetLineByComponentType(componentType, line);
}
bool CFakeMixerDevice::GetLineControls(uint32_t lineId, std::vector<MixerControl>& controls) {
  return !Fails(FakeMixerCall::LineControls) && CModelMixerDevice::GetLineControls(lineId, controls);
}
bool CFakeMixerDevice::GetControlByType(uint32_t lineId, uint32_t controlType,
                                        MixerControl& control) {
  return !Fails(FakeMixerCall::ControlByType) &&
         CModelMixerDevice::GetControlByType(lineId, controlType, control);
}
bool CFakeMixerDevice::GetListText(uint32_t controlId, std::vector<MixerListItem>& items) {
  return !Fails(FakeMixerCall::ListText) && CModelMixerDevice::GetListText(controlId, items);
}
bool CFakeMixerDevice::GetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                                        std::vector<uint32_t>& values) {
  return !Fails(FakeMixerCall::GetValues) &&
         CModelMixerDevice::GetControlValues(controlId, channels, items, values);
}
bool CFakeMixerDevice::SetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                                        const std::vector<uint32_t>& values) {
  return !Fails(FakeMixerCall::SetValues) &&
         CModelMixerDevice::SetControlValues(controlId, channels, items, values);
}

// Each opened device shares ownership of the state, so it stays valid after the system is gone.
// With deviceCount 0 every index is refused.
std::unique_ptr<IMixerDevice> CFakeMixerSystem::OpenDevice(unsigned index) {
  if (m_state->openFails || index >= m_state->deviceCount) return nullptr;
  return std::make_unique<CFakeMixerDevice>(m_state);
}

}  // namespace tv
