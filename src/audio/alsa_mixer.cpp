/*
 * Presents an ALSA simple mixer as the lines and controls of a MixerModel. OpenDevice opens the
 * set device or the first card and hands the mixer handle to a CAlsaMixerDevice, which closes it
 * at its end. Refresh rebuilds the model from the card's elements and records which element stands
 * behind each id; Write turns an id back into an element and sets it. Both take in pending mixer
 * events first, which can free elements, so Write uses the pointers kept by Refresh only to find a
 * name and index to look up again.
 */
#include "audio/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <vector>

#include "audio/model_mixer_device.h"
#include "audio/pulse_mixer.h"
#include "audio/volume_scale.h"

namespace tv {

namespace {

// The ranges must not overlap. With at most 1024 elements and 256 items, element lines end at
// 0x4FF, item lines at 0x80FF, and controls start above both at 0x10000.
constexpr uint32_t ELEMENT_LINE_BASE = 0x100;
constexpr uint32_t ITEM_LINE_BASE = 0x8000;
constexpr uint32_t ELEMENT_CONTROL_BASE = 0x10000;
constexpr unsigned MAX_ELEMENTS = 1024;
constexpr unsigned MAX_ENUM_ITEMS = 256;

// Each element has a block of four ids, of which two are used: element 3 gets 0x1000C for volume
// and 0x1000D for mute. Write divides by 4 to get the element back, so the spacing must match
// there.
uint32_t ElementVolumeId(uint32_t k) { return ELEMENT_CONTROL_BASE + k * 4; }
uint32_t ElementMuteId(uint32_t k) { return ELEMENT_CONTROL_BASE + k * 4 + 1; }

// ALSA tells elements of the same name apart by index, so the second "Capture" is shown as
// "Capture 1" while index 0 keeps the bare name.
std::string ElementName(snd_mixer_elem_t* e) {
  std::string name = snd_mixer_selem_get_name(e);
  const unsigned index = snd_mixer_selem_get_index(e);
  if (index > 0) name += " " + std::to_string(index);
  return name;
}

// The order of this list ties values to channels: value i belongs to entry i, both when AddVolume
// reads and when WriteVolume writes.
std::vector<snd_mixer_selem_channel_id_t> Channels(snd_mixer_elem_t* e, bool playback) {
  std::vector<snd_mixer_selem_channel_id_t> list;
  for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
    const auto id = snd_mixer_selem_channel_id_t(ch);
    if (playback ? snd_mixer_selem_has_playback_channel(e, id)
                 : snd_mixer_selem_has_capture_channel(e, id))
      list.push_back(id);
  }
  return list;
}

void AddVolume(MixerModel& model, uint32_t lineId, uint32_t volumeId, uint32_t muteId,
               snd_mixer_elem_t* e, bool playback, const std::string& name) {
  const auto channels = Channels(e, playback);
  // Also makes channels[0] valid for the switch below.
  if (channels.empty()) return;
  const bool hasVolume = playback ? snd_mixer_selem_has_playback_volume(e)
                                  : snd_mixer_selem_has_capture_volume(e);
  if (hasVolume) {
    long minimum = 0, maximum = 0;
    if (playback)
      snd_mixer_selem_get_playback_volume_range(e, &minimum, &maximum);
    else
      snd_mixer_selem_get_capture_volume_range(e, &minimum, &maximum);
    // A range without width has nothing to set and gets no volume control. Otherwise the step
    // count includes both ends: 0 to 87 gives 88 steps.
    if (maximum > minimum) {
      MixerModelControl& c = model.AddControl(lineId, volumeId, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                              name + " Volume", uint32_t(channels.size()),
                                              uint32_t(std::min<long>(maximum - minimum + 1, 0x7fffffff)));
      for (size_t i = 0; i < channels.size(); ++i) {
        // Starts at the minimum, so a channel that cannot be read shows as lowest.
        long v = minimum;
        if (playback)
          snd_mixer_selem_get_playback_volume(e, channels[i], &v);
        else
          snd_mixer_selem_get_capture_volume(e, channels[i], &v);
        c.values[i] = ScaleToMixer(v, minimum, maximum);
      }
    }
  }
  const bool hasSwitch = playback ? snd_mixer_selem_has_playback_switch(e)
                                  : snd_mixer_selem_has_capture_switch(e);
  if (hasSwitch) {
    // An ALSA switch is 1 when sound passes, a mute is 1 when it does not, so the value is turned
    // round. The first channel speaks for all, and a failed read counts as not muted.
    int on = 1;
    if (playback)
      snd_mixer_selem_get_playback_switch(e, channels[0], &on);
    else
      snd_mixer_selem_get_capture_switch(e, channels[0], &on);
    MixerModelControl& c =
        model.AddControl(lineId, muteId, MIXERCONTROL_CONTROLTYPE_MUTE, name + " Mute", 1, 2);
    c.values[0] = on ? 0 : 1;
  }
}

class CAlsaMixerDevice : public CModelMixerDevice {
 public:
  CAlsaMixerDevice(snd_mixer_t* mixer, std::string name)
      : CModelMixerDevice(MODEL_MAX_AGE), m_mixer(mixer), m_name(std::move(name)) {}
  ~CAlsaMixerDevice() override { snd_mixer_close(m_mixer); }

 protected:
  bool Refresh(MixerModel& model) override {
    // Take in what changed (including elements that went away) without waiting.
    if (snd_mixer_handle_events(m_mixer) < 0) return false;
    // The position k in this list is the number built into line and control ids, so it holds only
    // until the next refresh.
    m_elements.clear();
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e && m_elements.size() < MAX_ELEMENTS;
         e = snd_mixer_elem_next(e))
      if (snd_mixer_selem_is_active(e)) m_elements.push_back(e);
    // Names and indexes are copied because they must outlive the element pointers; entry k here
    // describes m_elements[k].
    m_ids.clear();
    for (snd_mixer_elem_t* e : m_elements)
      m_ids.emplace_back(snd_mixer_selem_get_name(e), snd_mixer_selem_get_index(e));
    m_master = nullptr;
    m_selector = nullptr;
    m_selectorIsMux = false;
    m_selectorElements.clear();
    model.name = m_name;

    // The first element with a playback volume is taken until one named exactly "Master" replaces
    // it. With Headphone, Master, PCM the choice goes from Headphone to Master and stays there;
    // with no Master, the first one remains.
    for (snd_mixer_elem_t* e : m_elements)
      if (snd_mixer_selem_has_playback_volume(e) &&
          (!m_master || (std::string(snd_mixer_selem_get_name(e)) == "Master" &&
                         std::string(snd_mixer_selem_get_name(m_master)) != "Master")))
        m_master = e;
    if (m_master) {
      model.AddDestination(MODEL_OUTPUT_LINE, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, ElementName(m_master),
                           uint32_t(std::max<size_t>(Channels(m_master, true).size(), 1)));
      AddVolume(model, MODEL_OUTPUT_LINE, MODEL_OUTPUT_VOLUME_ID, MODEL_OUTPUT_MUTE_ID, m_master, true, "Master");
    }

    const uint32_t recording =
        model.AddDestination(MODEL_RECORDING_LINE, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 1);
    for (uint32_t k = 0; k < m_elements.size(); ++k) {
      snd_mixer_elem_t* e = m_elements[k];
      if (snd_mixer_selem_is_enumerated(e)) {
        // The first enumerated capture element becomes the selector. Enumerated elements get no
        // source line of their own, whether chosen or not.
        if (snd_mixer_selem_is_enum_capture(e) && !m_selector) {
          m_selector = e;
          m_selectorIsMux = true;
        }
        continue;
      }
      if (!snd_mixer_selem_has_capture_volume(e) && !snd_mixer_selem_has_capture_switch(e)) continue;
      const std::string name = ElementName(e);
      const uint32_t lineId = ELEMENT_LINE_BASE + k;
      model.AddSource(recording, lineId,
                      SaysMicrophone(name) ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE
                                           : MIXERLINE_COMPONENTTYPE_SRC_LINE,
                      name, uint32_t(std::max<size_t>(Channels(e, false).size(), 1)));
      AddVolume(model, lineId, ElementVolumeId(k), ElementMuteId(k), e, false, name);
      // Used only when no enumerated selector turns up; the loop must therefore finish before the
      // kind of selector is decided.
      if (snd_mixer_selem_has_capture_switch(e)) m_selectorElements.push_back(k);
    }

    if (m_selectorIsMux) {
      const int count = snd_mixer_selem_get_enum_items(m_selector);
      unsigned current = 0;
      // The front left channel stands for the whole selector; Write sets the item on every channel
      // the element accepts.
      snd_mixer_selem_get_enum_item(m_selector, SND_MIXER_SCHN_FRONT_LEFT, &current);
      std::vector<MixerListItem> items;
      for (int i = 0; i < count && i < int(MAX_ENUM_ITEMS); ++i) {
        char text[MIXER_NAME_CHARS] = {};
        if (snd_mixer_selem_get_enum_item_name(m_selector, unsigned(i), sizeof text - 1, text) < 0)
          text[0] = 0;
        const std::string name = text;
        // An item that is also a capture element stands for that element's line.
        uint32_t lineId = ITEM_LINE_BASE + uint32_t(i);
        if (const MixerLine* line = FindSourceByName(model, recording, name))
          lineId = line->dwLineID;
        else
          model.AddOtherLine(lineId,
                             SaysMicrophone(name) ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE
                                                  : MIXERLINE_COMPONENTTYPE_SRC_LINE,
                             name);
        items.push_back({lineId, name});
      }
      if (!items.empty()) {
        MixerModelControl& mux = model.AddSelector(MODEL_RECORDING_LINE, MODEL_SELECTOR_ID,
                                                   MIXERCONTROL_CONTROLTYPE_MUX, "Capture Source",
                                                   std::move(items));
        // At most one value is 1. If the current item lies beyond the items listed, all stay 0.
        if (current < mux.values.size()) mux.values[current] = 1;
      }
    } else if (!m_selectorElements.empty()) {
      // Without an enumerated selector, the capture switches together form one, in which several
      // lines may be on at once.
      std::vector<MixerListItem> items;
      std::vector<uint32_t> values;
      for (uint32_t k : m_selectorElements) {
        snd_mixer_elem_t* e = m_elements[k];
        int on = 0;
        snd_mixer_selem_get_capture_switch(e, Channels(e, false).at(0), &on);
        items.push_back({ELEMENT_LINE_BASE + k, ElementName(e)});
        values.push_back(on ? 1 : 0);
      }
      MixerModelControl& mixer = model.AddSelector(MODEL_RECORDING_LINE, MODEL_SELECTOR_ID,
                                                   MIXERCONTROL_CONTROLTYPE_MIXER, "Capture Switches",
                                                   std::move(items));
      // Values follow the order of m_selectorElements, which Write relies on to match value i to
      // its element.
      mixer.values = values;
    }
    return true;
  }

  bool Write(const MixerModelControl& control, const std::vector<uint32_t>& values) override {
    // The simple mixer skips writes of what it believes is already set: bring its
    // belief up to date first. That may free elements, so from here on they are
    // looked up again by name.
    if (snd_mixer_handle_events(m_mixer) < 0) return false;
    const uint32_t id = control.control.dwControlID;
    if (id == MODEL_OUTPUT_VOLUME_ID || id == MODEL_OUTPUT_MUTE_ID) {
      snd_mixer_elem_t* master = Find(m_master);
      if (!master) return false;
      return id == MODEL_OUTPUT_VOLUME_ID ? WriteVolume(master, true, values)
                                    : snd_mixer_selem_set_playback_switch_all(master, values.at(0) ? 0 : 1) >= 0;
    }
    if (id == MODEL_SELECTOR_ID) {
      if (m_selectorIsMux) {
        snd_mixer_elem_t* selector = Find(m_selector);
        // Such a selector has one active item, so any other number of ones is refused. The values
        // {0, 1, 0} select item 1.
        if (!selector || std::count(values.begin(), values.end(), 1u) != 1) return false;
        const unsigned item = unsigned(std::find(values.begin(), values.end(), 1u) - values.begin());
        // Channels the element does not have reject the call, so one success is enough.
        bool ok = false;
        for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch)
          if (snd_mixer_selem_set_enum_item(selector, snd_mixer_selem_channel_id_t(ch), item) >= 0)
            ok = true;
        return ok;
      }
      if (values.size() != m_selectorElements.size()) return false;
      for (size_t i = 0; i < values.size(); ++i) {
        snd_mixer_elem_t* e = FindIndex(m_selectorElements[i]);
        if (!e || snd_mixer_selem_set_capture_switch_all(e, values[i] ? 1 : 0) < 0) return false;
      }
      return true;
    }
    if (id >= ELEMENT_CONTROL_BASE) {
      // For id 0x1000D the offset is 13, and 13 / 4 gives element 3, whose mute id matches. An
      // offset that leaves 2 or 3 matches neither control and ends in false.
      const uint32_t k = (id - ELEMENT_CONTROL_BASE) / 4;
      snd_mixer_elem_t* e = FindIndex(k);
      if (!e) return false;
      if (id == ElementVolumeId(k)) return WriteVolume(e, false, values);
      if (id == ElementMuteId(k)) return snd_mixer_selem_set_capture_switch_all(e, values.at(0) ? 0 : 1) >= 0;
    }
    return false;
  }

 private:
  // The element now in the mixer that was element k at the last refresh.
  snd_mixer_elem_t* FindIndex(size_t k) {
    // Gives null for a number the last refresh did not hand out, and also when the element has
    // since left the mixer.
    if (k >= m_ids.size()) return nullptr;
    snd_mixer_selem_id_t* sid = nullptr;
    if (snd_mixer_selem_id_malloc(&sid) < 0) return nullptr;
    snd_mixer_selem_id_set_name(sid, m_ids[k].first.c_str());
    snd_mixer_selem_id_set_index(sid, m_ids[k].second);
    snd_mixer_elem_t* e = snd_mixer_find_selem(m_mixer, sid);
    snd_mixer_selem_id_free(sid);
    return e;
  }
  snd_mixer_elem_t* Find(snd_mixer_elem_t* old) {
    // Compares addresses only and does not look inside the old element, which may already be
    // freed. A null pointer, as when there is no master, matches nothing.
    for (size_t k = 0; k < m_elements.size(); ++k)
      if (m_elements[k] == old) return FindIndex(k);
    return nullptr;
  }

  static const MixerLine* FindSourceByName(const MixerModel& model, uint32_t destination,
                                           const std::string& name) {
    // The result points into the model, so the caller should copy what it needs before adding
    // further lines.
    for (const MixerLine& line : model.sources[destination])
      if (line.szName == name) return &line;
    return nullptr;
  }

  static bool WriteVolume(snd_mixer_elem_t* e, bool playback, const std::vector<uint32_t>& values) {
    const auto channels = Channels(e, playback);
    long minimum = 0, maximum = 0;
    if (playback)
      snd_mixer_selem_get_playback_volume_range(e, &minimum, &maximum);
    else
      snd_mixer_selem_get_capture_volume_range(e, &minimum, &maximum);
    for (size_t i = 0; i < channels.size(); ++i) {
      // With fewer values than channels the last one serves the rest: a single value sets both
      // sides of a stereo element. The list must not be empty.
      const long v = long(ScaleFromMixer(i < values.size() ? values[i] : values.back(), minimum, maximum));
      const int err = playback ? snd_mixer_selem_set_playback_volume(e, channels[i], v)
                               : snd_mixer_selem_set_capture_volume(e, channels[i], v);
      if (err < 0) return false;
    }
    return true;
  }

  snd_mixer_t* m_mixer;
  std::string m_name;
  std::vector<snd_mixer_elem_t*> m_elements;  // valid only until events are handled
  std::vector<std::pair<std::string, unsigned>> m_ids;
  snd_mixer_elem_t* m_master = nullptr;
  snd_mixer_elem_t* m_selector = nullptr;
  bool m_selectorIsMux = false;
  std::vector<uint32_t> m_selectorElements;
};

int FirstCard() {
  // Starting from -1 asks ALSA for the first card; card is still -1 afterwards when there is none.
  int card = -1;
  if (snd_card_next(&card) < 0) return -1;
  return card;
}

std::string CardName(const std::string& device) {
  snd_ctl_t* ctl = nullptr;
  std::string name;
  if (snd_ctl_open(&ctl, device.c_str(), SND_CTL_NONBLOCK) >= 0) {
    snd_ctl_card_info_t* info = nullptr;
    if (snd_ctl_card_info_malloc(&info) >= 0) {
      if (snd_ctl_card_info(ctl, info) >= 0) name = snd_ctl_card_info_get_name(info);
      snd_ctl_card_info_free(info);
    }
    snd_ctl_close(ctl);
  }
  // Falls back to the device string when the card cannot be opened or asked, so the name is not
  // empty for a device that has one.
  return name.empty() ? device : name;
}

}  // namespace

unsigned CAlsaMixerSystem::DeviceCount() {
  // A set device counts as one without being opened; whether it works shows in OpenDevice.
  if (!m_device.empty()) return 1;
  unsigned count = 0;
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0 && count < 64) ++count;
  return count;
}

std::unique_ptr<IMixerDevice> CAlsaMixerSystem::OpenDevice(unsigned index) {
  if (index != 0) return nullptr;
  std::string device = m_device;
  if (device.empty()) {
    const int card = FirstCard();
    if (card < 0) return nullptr;
    device = "hw:" + std::to_string(card);
  }
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  // The order matters: the elements exist only after the load, which needs an attached card and
  // the registered simple element class. On failure no device object owns the handle yet, so it is
  // closed here.
  if (snd_mixer_attach(mixer, device.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return std::make_unique<CAlsaMixerDevice>(mixer, CardName(device));
}

}  // namespace tv
