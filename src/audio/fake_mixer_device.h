#pragma once
// A mixer system held in memory, for tests: its one device is a model that the test
// builds, changes while the code under test runs (a source that disappears), makes
// fail at chosen queries, and inspects after writes.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "audio/model_mixer_device.h"

namespace tv {

enum class FakeMixerCall {
  Caps, Destination, Source, LineById, LineByComponentType, LineControls, ControlByType,
  ListText, GetValues, SetValues
};

// The state shared by the fake system and the devices it opens.
struct FakeMixerState {
  MixerModel model;
  std::set<FakeMixerCall> failing;
  bool openFails = false;
  unsigned deviceCount = 1;
  struct Write {
    uint32_t controlId;
    std::vector<uint32_t> values;  // the control's whole layout
  };
  std::vector<Write> writes;

  // The values of a control now (empty when it does not exist).
  std::vector<uint32_t> Values(uint32_t controlId);
};

class CFakeMixerDevice : public CModelMixerDevice {
 public:
  explicit CFakeMixerDevice(std::shared_ptr<FakeMixerState> state)
      : CModelMixerDevice(std::chrono::milliseconds(0)), m_state(std::move(state)) {}

  bool GetCaps(MixerCaps& caps) override;
  bool GetDestination(uint32_t destination, MixerLine& line) override;
  bool GetSource(uint32_t destination, uint32_t source, MixerLine& line) override;
  bool GetLineById(uint32_t lineId, MixerLine& line) override;
  bool GetLineByComponentType(uint32_t componentType, MixerLine& line) override;
  bool GetLineControls(uint32_t lineId, std::vector<MixerControl>& controls) override;
  bool GetControlByType(uint32_t lineId, uint32_t controlType, MixerControl& control) override;
  bool GetListText(uint32_t controlId, std::vector<MixerListItem>& items) override;
  bool GetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                        std::vector<uint32_t>& values) override;
  bool SetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                        const std::vector<uint32_t>& values) override;

 protected:
  bool Refresh(MixerModel& model) override;
  bool Write(const MixerModelControl& control, const std::vector<uint32_t>& values) override;

 private:
  bool Fails(FakeMixerCall call) const { return m_state->failing.count(call) != 0; }
  std::shared_ptr<FakeMixerState> m_state;
};

class CFakeMixerSystem : public IMixerSystem {
 public:
  CFakeMixerSystem() : m_state(std::make_shared<FakeMixerState>()) {}
  unsigned DeviceCount() override { return m_state->deviceCount; }
  std::unique_ptr<IMixerDevice> OpenDevice(unsigned index) override;

  FakeMixerState& State() { return *m_state; }
  MixerModel& Model() { return m_state->model; }

 private:
  std::shared_ptr<FakeMixerState> m_state;
};

}  // namespace tv
