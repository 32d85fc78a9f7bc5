#pragma once
// A mixer device answered from an in-memory model of its lines and controls. The
// backends rebuild the model from the sound system when it is older than a moment
// (so one walk over the lines costs one round trip, not one per query) and apply
// writes to the sound system before they change the model.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mixer_device.h"

namespace tv {

// What every sound system's model has in common: the output destination (line 0, with
// the master volume and mute), the recording destination (line 1) with its selector,
// and how long a model read from the sound system is trusted.
constexpr uint32_t MODEL_OUTPUT_LINE = 0;
constexpr uint32_t MODEL_RECORDING_LINE = 1;
constexpr uint32_t MODEL_OUTPUT_VOLUME_ID = 1;
constexpr uint32_t MODEL_OUTPUT_MUTE_ID = 2;
constexpr uint32_t MODEL_SELECTOR_ID = 3;
constexpr std::chrono::milliseconds MODEL_MAX_AGE{250};

struct MixerModelControl {
  uint32_t lineId = 0;
  MixerControl control;
  uint32_t channels = 1;                // values are held per channel
  std::vector<MixerListItem> items;     // selectors only
  std::vector<uint32_t> values;         // channels × max(items, 1), channel 0 first
};

struct MixerModel {
  std::string name;
  std::vector<MixerLine> destinations;
  std::vector<std::vector<MixerLine>> sources;  // per destination
  std::vector<MixerLine> otherLines;            // reachable by identifier only
  std::vector<MixerModelControl> controls;

  void Clear();
  // Adds a destination line; returns its index.
  uint32_t AddDestination(uint32_t lineId, uint32_t componentType, const std::string& name,
                          uint32_t channels);
  void AddSource(uint32_t destination, uint32_t lineId, uint32_t componentType,
                 const std::string& name, uint32_t channels);
  // A line that is no source of any destination (for instance what a selector item
  // stands for).
  void AddOtherLine(uint32_t lineId, uint32_t componentType, const std::string& name);
  // A volume (0..65535 over `steps` steps), mute or other single-value control.
  MixerModelControl& AddControl(uint32_t lineId, uint32_t controlId, uint32_t controlType,
                                const std::string& name, uint32_t channels, uint32_t steps);
  // A MIXER or MUX selector with its items; values 0 or 1 per item.
  MixerModelControl& AddSelector(uint32_t lineId, uint32_t controlId, uint32_t controlType,
                                 const std::string& name, std::vector<MixerListItem> items);

  const MixerLine* FindLine(uint32_t lineId) const;
  MixerModelControl* FindControl(uint32_t controlId);
};

class CModelMixerDevice : public IMixerDevice {
 public:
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
  // maxAge 0: rebuild before every query.
  explicit CModelMixerDevice(std::chrono::milliseconds maxAge) : m_maxAge(maxAge) {}

  // Rebuilds the model from the sound system; false when it does not answer.
  virtual bool Refresh(MixerModel& model) = 0;
  // Applies new values (the control's whole layout) to the sound system.
  virtual bool Write(const MixerModelControl& control, const std::vector<uint32_t>& values) = 0;

  void Invalidate() { m_fresh = false; }
  MixerModel& Model() { return m_model; }

 private:
  bool EnsureFresh();

  MixerModel m_model;
  std::chrono::milliseconds m_maxAge;
  std::chrono::steady_clock::time_point m_stamp;
  bool m_fresh = false;
};

}  // namespace tv
