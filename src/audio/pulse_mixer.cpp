/*
 * Presents a PulseAudio server as a mixer of lines and controls. Refresh requests the server's
 * defaults, sinks, sources and cards, the callbacks gather the answers in a Snapshot, and Build
 * turns that into the model. Write goes the other way: it decodes a control id, finds the device
 * in the last snapshot and sends one request. Both drive the connection's own main loop inside the
 * call, under one deadline that covers connecting and waiting. CPulseMixerSystem hands the
 * connection it probed with to the device it opens.
 */
#include "audio/pulse_mixer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "audio/model_mixer_device.h"
#include "audio/volume_scale.h"

namespace tv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t SOURCE_LINE_BASE = 0x100000;
constexpr uint32_t SOURCE_CONTROL_BASE = 0x40000000;
constexpr uint32_t MAX_SOURCE_INDEX = 0x08000000;

uint32_t SourceVolumeId(uint32_t index) { return SOURCE_CONTROL_BASE + index * 2; }
uint32_t SourceMuteId(uint32_t index) { return SOURCE_CONTROL_BASE + index * 2 + 1; }

// Owned copy of the fields needed from a sink or source, because PulseAudio's info structures are
// valid only during the callback. monitorOf is filled in for sources alone.
struct DeviceData {
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  std::string portName;
  std::string portDescription;
  pa_cvolume volume{};
  int mute = 0;
  uint32_t card = PA_INVALID_INDEX;
  uint32_t steps = 0;
  uint32_t monitorOf = PA_INVALID_INDEX;
};

// Everything one round of queries returned. The pointers from Sink and Source point into the
// vectors, so they last only until the snapshot is replaced or its vectors grow.
struct Snapshot {
  std::string serverName;
  std::string defaultSink;
  std::string defaultSource;
  std::vector<DeviceData> sinks;
  std::vector<DeviceData> sources;
  std::map<uint32_t, std::string> cards;  // index -> description
  bool failed = false;

  const DeviceData* Sink(const std::string& name) const {
    for (const auto& s : sinks)
      if (s.name == name) return &s;
    return nullptr;
  }
  const DeviceData* Source(uint32_t index) const {
    for (const auto& s : sources)
      if (s.index == index) return &s;
    return nullptr;
  }
};

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

// A template because pa_sink_info and pa_source_info are unrelated types that share these field
// names.
template <typename Info>
DeviceData ReadDevice(const Info* i) {
  DeviceData d;
  d.index = i->index;
  d.name = Str(i->name);
  d.description = Str(i->description);
  // A device may have no active port; both port strings then stay empty.
  if (i->active_port) {
    d.portName = Str(i->active_port->name);
    d.portDescription = Str(i->active_port->description);
  }
  d.volume = i->volume;
  d.mute = i->mute;
  d.card = i->card;
  d.steps = i->n_volume_steps;
  return d;
}

void OnServerInfo(pa_context*, const pa_server_info* i, void* userdata) {
  auto* s = static_cast<Snapshot*>(userdata);
  // A null info is how the server query reports failure, as it has no end-of-list argument.
  if (!i) {
    s->failed = true;
    return;
  }
  s->serverName = Str(i->server_name);
  s->defaultSink = Str(i->default_sink_name);
  s->defaultSource = Str(i->default_source_name);
}

void OnSinkInfo(pa_context*, const pa_sink_info* i, int eol, void* userdata) {
  auto* s = static_cast<Snapshot*>(userdata);
  // List callbacks run once per entry with eol 0, then once more with a positive eol at the end or
  // a negative one on error. Only the eol 0 calls carry data.
  if (eol < 0) s->failed = true;
  if (eol != 0 || !i) return;
  s->sinks.push_back(ReadDevice(i));
}

void OnSourceInfo(pa_context*, const pa_source_info* i, int eol, void* userdata) {
  auto* s = static_cast<Snapshot*>(userdata);
  if (eol < 0) s->failed = true;
  if (eol != 0 || !i) return;
  DeviceData d = ReadDevice(i);
  d.monitorOf = i->monitor_of_sink;
  s->sources.push_back(std::move(d));
}

void OnCardInfo(pa_context*, const pa_card_info* i, int eol, void* userdata) {
  auto* s = static_cast<Snapshot*>(userdata);
  if (eol < 0) s->failed = true;
  if (eol != 0 || !i) return;
  const char* description = i->proplist ? pa_proplist_gets(i->proplist, PA_PROP_DEVICE_DESCRIPTION)
                                        : nullptr;
  s->cards[i->index] = description ? std::string(description) : Str(i->name);
}

// Turns any nonzero success into exactly 1, the value Write compares with.
void OnSuccess(pa_context*, int success, void* userdata) {
  *static_cast<int*>(userdata) = success ? 1 : 0;
}

}  // namespace

// Tests each position that does not follow a letter: "analog-input-mic" and "Microphone" match,
// "Dynamic" does not, as its "mic" follows an "a". The letters after "mic" are not looked at. The
// unsigned char casts matter because isalpha and tolower are undefined for negative values, which
// UTF-8 bytes can be in a signed char.
bool SaysMicrophone(const std::string& text) {
  for (size_t at = 0; at + 3 <= text.size(); ++at) {
    if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) continue;
    if (std::tolower(static_cast<unsigned char>(text[at])) == 'm' &&
        std::tolower(static_cast<unsigned char>(text[at + 1])) == 'i' &&
        std::tolower(static_cast<unsigned char>(text[at + 2])) == 'c')
      return true;
  }
  return false;
}

// One client connection with its own main loop, driven only inside our calls and
// never longer than the deadline given.
class CPulseConnection {
 public:
  explicit CPulseConnection(std::string server) : m_server(std::move(server)) {}
  ~CPulseConnection() { Disconnect(); }
  CPulseConnection(const CPulseConnection&) = delete;
  CPulseConnection& operator=(const CPulseConnection&) = delete;

  bool IsReady() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }

  bool Connect(Clock::time_point deadline) {
    if (IsReady()) return true;
    // Clears a dead connection or the remains of an earlier attempt. The early returns below may
    // leave a loop or context behind, which the next Connect or the destructor frees.
    Disconnect();
    m_loop = pa_mainloop_new();
    if (!m_loop) return false;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Talvenor");
    if (!m_context) return false;
    if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(m_context);
      if (state == PA_CONTEXT_READY) return true;
      // Gives up when the context has failed or ended, or when the deadline has passed. Disconnect
      // also clears the pointers, so a later Connect starts from nothing.
      if (!PA_CONTEXT_IS_GOOD(state) || !Iterate(deadline)) {
        Disconnect();
        return false;
      }
    }
  }

  // Waits for the operations; cancels what is still running at the deadline.
  bool Wait(std::vector<pa_operation*> ops, Clock::time_point deadline) {
    bool ok = std::all_of(ops.begin(), ops.end(), [](pa_operation* op) { return op != nullptr; });
    auto running = [&] {
      for (pa_operation* op : ops)
        if (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) return true;
      return false;
    };
    while (ok && running()) {
      if (!Iterate(deadline)) ok = false;
    }
    for (pa_operation* op : ops) {
      if (!op) continue;
      if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        // Cancelling keeps the callback from running later with a userdata pointer that may be
        // gone, such as the local success variable in Write.
        pa_operation_cancel(op);
        ok = false;
      }
      pa_operation_unref(op);
    }
    // A server that stopped answering is dropped, so the next call starts afresh.
    if (!ok && m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) Disconnect();
    return ok;
  }

  pa_context* Context() { return m_context; }

 private:
  // Runs one round of the main loop; the library requires the order prepare, poll, dispatch. The
  // poll blocks no longer than the time left, given in microseconds and capped to fit an int.
  bool Iterate(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    if (pa_mainloop_prepare(m_loop, int(std::min<long long>(us, 0x7fffffff))) < 0) return false;
    if (pa_mainloop_poll(m_loop) < 0) return false;
    if (pa_mainloop_dispatch(m_loop) < 0) return false;
    return true;
  }

  void Disconnect() {
    // The context goes first, since it uses the loop's API until it is released.
    if (m_context) {
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
      m_context = nullptr;
    }
    if (m_loop) {
      pa_mainloop_free(m_loop);
      m_loop = nullptr;
    }
  }

  std::string m_server;
  pa_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
};

namespace {

class CPulseMixerDevice : public CModelMixerDevice {
 public:
  explicit CPulseMixerDevice(std::unique_ptr<CPulseConnection> connection)
      : CModelMixerDevice(MODEL_MAX_AGE), m_connection(std::move(connection)) {}

 protected:
  bool Refresh(MixerModel& model) override {
    // One deadline for connecting and for all four queries, so a slow connection leaves less time
    // for the answers.
    const auto deadline = Clock::now() + PULSE_TIMEOUT;
    if (!m_connection->Connect(deadline)) return false;
    // The callbacks append to the lists, so old entries must go before new queries start.
    m_snapshot = Snapshot();
    pa_context* c = m_connection->Context();
    std::vector<pa_operation*> ops = {
        pa_context_get_server_info(c, OnServerInfo, &m_snapshot),
        pa_context_get_sink_info_list(c, OnSinkInfo, &m_snapshot),
        pa_context_get_source_info_list(c, OnSourceInfo, &m_snapshot),
        pa_context_get_card_info_list(c, OnCardInfo, &m_snapshot),
    };
    if (!m_connection->Wait(ops, deadline) || m_snapshot.failed) return false;
    Build(model);
    return true;
  }

  bool Write(const MixerModelControl& control, const std::vector<uint32_t>& values) override {
    const auto deadline = Clock::now() + PULSE_TIMEOUT;
    if (!m_connection->Connect(deadline)) return false;
    pa_context* c = m_connection->Context();
    const uint32_t id = control.control.dwControlID;
    // Starts at -1, so an operation that ends without its callback does not count as a success.
    int success = -1;
    pa_operation* op = nullptr;
    if (id == MODEL_OUTPUT_VOLUME_ID || id == MODEL_OUTPUT_MUTE_ID) {
      // The write goes to the sink that was the default at the last Refresh, even if the server's
      // default has changed since.
      const DeviceData* sink = m_snapshot.Sink(m_snapshot.defaultSink);
      if (!sink) return false;
      if (id == MODEL_OUTPUT_VOLUME_ID) {
        pa_cvolume v = ToPulse(sink->volume, values);
        op = pa_context_set_sink_volume_by_name(c, sink->name.c_str(), &v, OnSuccess, &success);
      } else {
        op = pa_context_set_sink_mute_by_name(c, sink->name.c_str(), values.at(0) != 0, OnSuccess,
                                              &success);
      }
    } else if (id == MODEL_SELECTOR_ID) {
      // A MUX records from exactly one input.
      if (std::count(values.begin(), values.end(), 1u) != 1 || values.size() != control.items.size())
        return false;
      const size_t item = size_t(std::find(values.begin(), values.end(), 1u) - values.begin());
      // With values 0, 1, 0 the second item is chosen. Its dwParam1 holds the line id Build put
      // there, so 0x100005 leads back to source index 5.
      const DeviceData* source = m_snapshot.Source(control.items[item].dwParam1 - SOURCE_LINE_BASE);
      if (!source) return false;
      op = pa_context_set_default_source(c, source->name.c_str(), OnSuccess, &success);
    } else if (id >= SOURCE_CONTROL_BASE) {
      // The halving drops the lowest bit, so the volume and mute ids of a source give the same
      // index; the comparison below then tells them apart.
      const uint32_t index = (id - SOURCE_CONTROL_BASE) / 2;
      const DeviceData* source = m_snapshot.Source(index);
      if (!source) return false;
      if (id == SourceVolumeId(index)) {
        pa_cvolume v = ToPulse(source->volume, values);
        op = pa_context_set_source_volume_by_index(c, index, &v, OnSuccess, &success);
      } else {
        op = pa_context_set_source_mute_by_index(c, index, values.at(0) != 0, OnSuccess, &success);
      }
    } else {
      return false;
    }
    return m_connection->Wait({op}, deadline) && success == 1;
  }

 private:
  // Starts from the current volume to keep the device's channel count. Channels beyond the given
  // values repeat the last one, so a single value sets them all; values must not be empty. The
  // scale ends at PA_VOLUME_NORM: 65535 becomes 65536, and 32768 becomes 32769, which reads back
  // as 32768.
  static pa_cvolume ToPulse(const pa_cvolume& current, const std::vector<uint32_t>& values) {
    pa_cvolume v = current;
    for (uint8_t ch = 0; ch < v.channels; ++ch) {
      const uint32_t value = ch < values.size() ? values[ch] : values.back();
      v.values[ch] = pa_volume_t(ScaleFromMixer(value, PA_VOLUME_MUTED, PA_VOLUME_NORM));
    }
    return v;
  }

  static void AddVolumeControls(MixerModel& model, uint32_t lineId, uint32_t volumeId,
                                uint32_t muteId, const DeviceData& d, const std::string& name) {
    // A device reporting no channels still gets a control with one value, which the loop below
    // then leaves as AddControl made it.
    const uint32_t channels = std::max<uint32_t>(d.volume.channels, 1);
    MixerModelControl& volume = model.AddControl(lineId, volumeId, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                                 name + " Volume", channels,
                                                 d.steps ? d.steps : PA_VOLUME_NORM + 1);
    for (uint32_t ch = 0; ch < channels && ch < d.volume.channels; ++ch)
      volume.values[ch] = ScaleToMixer(d.volume.values[ch], PA_VOLUME_MUTED, PA_VOLUME_NORM);
    MixerModelControl& mute =
        model.AddControl(lineId, muteId, MIXERCONTROL_CONTROLTYPE_MUTE, name + " Mute", 1, 2);
    mute.values[0] = d.mute ? 1 : 0;
  }

  void Build(MixerModel& model) const {
    const Snapshot& s = m_snapshot;
    const DeviceData* sink = s.Sink(s.defaultSink);
    const DeviceData* defaultSource = nullptr;
    for (const auto& src : s.sources)
      if (src.name == s.defaultSource) defaultSource = &src;

    auto cardName = [&](const DeviceData* d) -> std::string {
      if (!d || d->card == PA_INVALID_INDEX) return std::string();
      auto it = s.cards.find(d->card);
      return it == s.cards.end() ? std::string() : it->second;
    };
    // The first name that is not empty wins: the default sink's card, the default source's card,
    // the sink's description, then the server's name.
    model.name = cardName(sink);
    if (model.name.empty()) model.name = cardName(defaultSource);
    if (model.name.empty() && sink) model.name = sink->description;
    if (model.name.empty()) model.name = s.serverName;

    // Without a known default sink the model has no output line, but the recording destination is
    // still added.
    if (sink) {
      model.AddDestination(MODEL_OUTPUT_LINE, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, sink->description,
                           std::max<uint32_t>(sink->volume.channels, 1));
      AddVolumeControls(model, MODEL_OUTPUT_LINE, MODEL_OUTPUT_VOLUME_ID, MODEL_OUTPUT_MUTE_ID, *sink, "Master");
    }

    const uint32_t recording =
        model.AddDestination(MODEL_RECORDING_LINE, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", 1);
    std::vector<MixerListItem> items;
    std::vector<uint32_t> selected;
    for (const DeviceData& src : s.sources) {
      // Monitors only play back what a sink puts out, so they are no inputs. An index past the
      // limit would give ids outside the reserved ranges.
      if (src.monitorOf != PA_INVALID_INDEX || src.index >= MAX_SOURCE_INDEX) continue;
      const bool mic = SaysMicrophone(src.portName) || SaysMicrophone(src.portDescription) ||
                       SaysMicrophone(src.name) || SaysMicrophone(src.description);
      const uint32_t lineId = SOURCE_LINE_BASE + src.index;
      const std::string name = src.description.empty() ? src.name : src.description;
      model.AddSource(recording, lineId,
                      mic ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE : MIXERLINE_COMPONENTTYPE_SRC_LINE,
                      name, std::max<uint32_t>(src.volume.channels, 1));
      AddVolumeControls(model, lineId, SourceVolumeId(src.index), SourceMuteId(src.index), src, name);
      items.push_back({lineId, name});
      // Kept parallel to items, as both grow once per accepted source. All entries stay 0 when the
      // default source was skipped or is unknown.
      selected.push_back(src.name == s.defaultSource ? 1 : 0);
    }
    if (!items.empty()) {
      MixerModelControl& mux = model.AddSelector(MODEL_RECORDING_LINE, MODEL_SELECTOR_ID,
                                                 MIXERCONTROL_CONTROLTYPE_MUX, "Recording Source",
                                                 std::move(items));
      mux.values = selected;
    }
  }

  std::unique_ptr<CPulseConnection> m_connection;
  Snapshot m_snapshot;
};

}  // namespace

CPulseMixerSystem::CPulseMixerSystem(std::string server) : m_server(std::move(server)) {}
// Defined here, where CPulseConnection is complete, because destroying the unique_ptr member needs
// the full type.
CPulseMixerSystem::~CPulseMixerSystem() = default;

unsigned CPulseMixerSystem::DeviceCount() {
  // The probe is kept between calls, so counting again reuses a connection that is still ready.
  if (!m_probe) m_probe = std::make_unique<CPulseConnection>(m_server);
  return m_probe->Connect(Clock::now() + PULSE_TIMEOUT) ? 1 : 0;
}

std::unique_ptr<IMixerDevice> CPulseMixerSystem::OpenDevice(unsigned index) {
  if (index != 0) return nullptr;
  // Moves the probe into the device, so each device has its own connection and the next
  // DeviceCount makes a new one. Connect returns at once if the probe is still ready.
  std::unique_ptr<CPulseConnection> connection = std::move(m_probe);
  if (!connection) connection = std::make_unique<CPulseConnection>(m_server);
  if (!connection->Connect(Clock::now() + PULSE_TIMEOUT)) return nullptr;
  return std::make_unique<CPulseMixerDevice>(std::move(connection));
}

}  // namespace tv
