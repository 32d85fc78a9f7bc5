/*
 * Holds a mixer's lines and controls in plain vectors and answers queries by searching them in
 * order. Every query of CModelMixerDevice passes through EnsureFresh, which keeps a young model
 * and otherwise has Refresh fill a new one. SetControlValues widens its input to the control's
 * full layout, hands it to Write and then invalidates the model, so that the next query reads the
 * device again. When a model is built, a line must be added before its controls, because adding a
 * control raises the count on lines already present.
 */
#include "audio/model_mixer_device.h"

#include <algorithm>

namespace tv {

namespace {

// Leaves room for a terminating zero within the limit: 63 bytes pass unchanged, 64 are cut to 63.
std::string Clip(const std::string& name) {
  return name.size() < MIXER_NAME_CHARS ? name : name.substr(0, MIXER_NAME_CHARS - 1);
}

}  // namespace

void MixerModel::Clear() { *this = MixerModel(); }

uint32_t MixerModel::AddDestination(uint32_t lineId, uint32_t componentType,
                                    const std::string& lineName, uint32_t channels) {
  MixerLine line;
  line.dwDestination = uint32_t(destinations.size());
  line.dwLineID = lineId;
  line.dwComponentType = componentType;
  line.cChannels = channels;
  line.szName = Clip(lineName);
  destinations.push_back(line);
  // sources runs parallel to destinations, one list for each, so that one index serves both.
  sources.emplace_back();
  return line.dwDestination;
}

void MixerModel::AddSource(uint32_t destination, uint32_t lineId, uint32_t componentType,
                           const std::string& lineName, uint32_t channels) {
  // An unknown destination is ignored without notice, so the destination has to be added first.
  if (destination >= destinations.size()) return;
  MixerLine line;
  line.dwDestination = destination;
  line.dwSource = uint32_t(sources[destination].size());
  line.dwLineID = lineId;
  line.dwComponentType = componentType;
  line.cChannels = channels;
  line.szName = Clip(lineName);
  sources[destination].push_back(line);
  destinations[destination].cConnections = uint32_t(sources[destination].size());
}

// Such a line is found by FindLine but not by a search for a component type. Its dwDestination and
// dwSource stay 0 and carry no meaning.
void MixerModel::AddOtherLine(uint32_t lineId, uint32_t componentType, const std::string& lineName) {
  MixerLine line;
  line.dwLineID = lineId;
  line.dwComponentType = componentType;
  line.cChannels = 1;
  line.szName = Clip(lineName);
  otherLines.push_back(line);
}

namespace {

// Raises the count on every line with this identifier, since the same line may be listed as a
// source of several destinations.
void CountControl(MixerModel& model, uint32_t lineId) {
  for (auto& line : model.destinations)
    if (line.dwLineID == lineId) ++line.cControls;
  for (auto& list : model.sources)
    for (auto& line : list)
      if (line.dwLineID == lineId) ++line.cControls;
  for (auto& line : model.otherLines)
    if (line.dwLineID == lineId) ++line.cControls;
}

}  // namespace

// The returned reference points into the controls vector, so adding another control or selector
// may invalidate it. Set the values through it before that.
MixerModelControl& MixerModel::AddControl(uint32_t lineId, uint32_t controlId, uint32_t controlType,
                                          const std::string& controlName, uint32_t channels,
                                          uint32_t steps) {
  MixerModelControl c;
  c.lineId = lineId;
  c.control.dwControlID = controlId;
  c.control.dwControlType = controlType;
  c.control.fdwControl = channels <= 1 ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
  c.control.dwMinimum = 0;
  c.control.dwMaximum = controlType == MIXERCONTROL_CONTROLTYPE_VOLUME ? 65535 : 1;
  c.control.cSteps = steps;
  c.control.szName = Clip(controlName);
  // A channel count of 0 is taken as 1, so a control has at least one value.
  c.channels = std::max<uint32_t>(channels, 1);
  c.values.assign(c.channels, 0);
  controls.push_back(std::move(c));
  CountControl(*this, lineId);
  return controls.back();
}

MixerModelControl& MixerModel::AddSelector(uint32_t lineId, uint32_t controlId, uint32_t controlType,
                                           const std::string& controlName,
                                           std::vector<MixerListItem> items) {
  MixerModelControl c;
  c.lineId = lineId;
  c.control.dwControlID = controlId;
  c.control.dwControlType = controlType;
  c.control.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
  c.control.cMultipleItems = uint32_t(items.size());
  c.control.dwMinimum = 0;
  c.control.dwMaximum = 1;
  c.control.szName = Clip(controlName);
  for (auto& item : items) item.szName = Clip(item.szName);
  c.items = std::move(items);
  c.channels = 1;
  // Sized from c.items because the parameter has just been moved from.
  c.values.assign(c.items.size(), 0);
  controls.push_back(std::move(c));
  CountControl(*this, lineId);
  return controls.back();
}

// Destinations come before sources, and those before the other lines, so a duplicate identifier
// resolves to the first in that order. The pointer is good only until the model changes.
const MixerLine* MixerModel::FindLine(uint32_t lineId) const {
  for (const auto& line : destinations)
    if (line.dwLineID == lineId) return &line;
  for (const auto& list : sources)
    for (const auto& line : list)
      if (line.dwLineID == lineId) return &line;
  for (const auto& line : otherLines)
    if (line.dwLineID == lineId) return &line;
  return nullptr;
}

MixerModelControl* MixerModel::FindControl(uint32_t controlId) {
  for (auto& c : controls)
    if (c.control.dwControlID == controlId) return &c;
  return nullptr;
}

bool CModelMixerDevice::EnsureFresh() {
  const auto now = std::chrono::steady_clock::now();
  if (m_fresh && now - m_stamp <= m_maxAge) return true;
  // Cleared before the rebuild, so a failed Refresh is tried again at the next query instead of
  // the old model being used.
  m_fresh = false;
  // Refresh fills a local model, so a read that fails halfway never shows up as the device's
  // lines.
  MixerModel model;
  if (!Refresh(model)) {
    m_model.Clear();
    return false;
  }
  m_model = std::move(model);
  // Stamped after the rebuild, not with the time taken above: at a maximum age of 250 ms, a model
  // that took 300 ms to read would otherwise be stale at once.
  m_stamp = std::chrono::steady_clock::now();
  m_fresh = true;
  return true;
}

bool CModelMixerDevice::GetCaps(MixerCaps& caps) {
  if (!EnsureFresh()) return false;
  caps.szPname = Clip(m_model.name);
  caps.cDestinations = uint32_t(m_model.destinations.size());
  return true;
}

bool CModelMixerDevice::GetDestination(uint32_t destination, MixerLine& line) {
  if (!EnsureFresh() || destination >= m_model.destinations.size()) return false;
  line = m_model.destinations[destination];
  return true;
}

bool CModelMixerDevice::GetSource(uint32_t destination, uint32_t source, MixerLine& line) {
  if (!EnsureFresh() || destination >= m_model.sources.size() ||
      source >= m_model.sources[destination].size())
    return false;
  line = m_model.sources[destination][source];
  return true;
}

bool CModelMixerDevice::GetLineById(uint32_t lineId, MixerLine& line) {
  if (!EnsureFresh()) return false;
  const MixerLine* found = m_model.FindLine(lineId);
  if (!found) return false;
  line = *found;
  return true;
}

// Takes the first match, destinations before sources; the other lines are not searched.
bool CModelMixerDevice::GetLineByComponentType(uint32_t componentType, MixerLine& line) {
  if (!EnsureFresh()) return false;
  for (const auto& d : m_model.destinations)
    if (d.dwComponentType == componentType) {
      line = d;
      return true;
    }
  for (const auto& list : m_model.sources)
    for (const auto& s : list)
      if (s.dwComponentType == componentType) {
        line = s;
        return true;
      }
  return false;
}

// An unknown line is a failure, while a known line without controls succeeds with an empty list.
bool CModelMixerDevice::GetLineControls(uint32_t lineId, std::vector<MixerControl>& controls) {
  if (!EnsureFresh() || !m_model.FindLine(lineId)) return false;
  controls.clear();
  for (const auto& c : m_model.controls)
    if (c.lineId == lineId) controls.push_back(c.control);
  return true;
}

bool CModelMixerDevice::GetControlByType(uint32_t lineId, uint32_t controlType,
                                         MixerControl& control) {
  if (!EnsureFresh()) return false;
  for (const auto& c : m_model.controls)
    if (c.lineId == lineId && c.control.dwControlType == controlType) {
      control = c.control;
      return true;
    }
  return false;
}

// Fails for a control that has no items, so a volume or mute is refused like an unknown
// identifier.
bool CModelMixerDevice::GetListText(uint32_t controlId, std::vector<MixerListItem>& items) {
  if (!EnsureFresh()) return false;
  const MixerModelControl* c = m_model.FindControl(controlId);
  if (!c || c->items.empty()) return false;
  items = c->items;
  return true;
}

bool CModelMixerDevice::GetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                                         std::vector<uint32_t>& values) {
  if (!EnsureFresh()) return false;
  const MixerModelControl* c = m_model.FindControl(controlId);
  // items must match exactly: 0 for a plain control, the full item count for a selector. Fewer
  // channels than the control has are allowed and yield the first ones, so a stereo volume {30000,
  // 40000} read with channels 1 gives {30000}.
  if (!c || channels == 0 || channels > c->channels || items != c->items.size()) return false;
  const size_t per = std::max<size_t>(items, 1);
  values.assign(c->values.begin(), c->values.begin() + ptrdiff_t(per * channels));
  return true;
}

bool CModelMixerDevice::SetControlValues(uint32_t controlId, uint32_t channels, uint32_t items,
                                         const std::vector<uint32_t>& values) {
  if (!EnsureFresh()) return false;
  MixerModelControl* c = m_model.FindControl(controlId);
  if (!c || items != c->items.size()) return false;
  // Unlike a read, a write covers either one uniform channel or all of them; two channels of a
  // six-channel control are refused.
  if (channels != 1 && channels != c->channels) return false;
  const size_t per = std::max<size_t>(items, 1);
  if (values.size() != per * channels) return false;
  std::vector<uint32_t> full(per * c->channels);
  // With channels 1, the row of channel 0 is copied to each channel; otherwise every channel takes
  // its own row. A single 70000 for a stereo volume becomes {70000, 70000}, and the clamp below
  // makes it {65535, 65535}.
  for (size_t ch = 0; ch < c->channels; ++ch)
    for (size_t i = 0; i < per; ++i)
      full[ch * per + i] = values[(channels == 1 ? 0 : ch) * per + i];
  // The top is 65535 for a volume and 1 for other controls, so any nonzero value sets a mute or a
  // selector item.
  const uint32_t top = c->control.dwMaximum;
  for (auto& v : full) v = std::min(v, top);
  if (!Write(*c, full)) {
    // After a failed write the device's state is unknown, so the held model is not relied on any
    // more.
    Invalidate();
    return false;
  }
  // The model may have been rebuilt inside Write; look the control up again.
  if (MixerModelControl* again = m_model.FindControl(controlId)) again->values = full;
  // The sound system may round or refuse parts of a write: read it again next time.
  Invalidate();
  return true;
}

}  // namespace tv
