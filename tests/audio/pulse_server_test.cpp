// Against a real PulseAudio server that the test starts on a private socket, with a
// null sink and a null source: the output volume (mixer way, library way through the
// shipped audio2.dll, and the ALSA backend on the "pulse" control device), the
// recording source, the microphone volume, and servers that vanish or stop answering.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "audio/alsa_mixer.h"
#include "audio/microphone_mixer.h"
#include "audio/output_volume.h"
#include "audio/pulse_mixer.h"
#include "pulse_server.h"

namespace tv {
namespace {

constexpr const char* PULSEAUDIO = tv_test::PULSEAUDIO_PROGRAM;

inline std::string Shell(const std::string& command) { return tv_test::RunShell(command); }

// The raw volumes pactl reports, one per channel ("front-left: 26214 / 40% / ...").
std::vector<long> PactlVolumes(const std::string& what, const std::string& name) {
  // Here `what` is "sink" or "source" and becomes part of the pactl subcommand, so "sink" runs
  // `pactl get-sink-volume`.
  const std::string out = Shell("pactl get-" + what + "-volume " + name);
  std::vector<long> volumes;
  // Only a number between ": " and " /" matches: "front-left: 26214 / 40% / ..." yields 26214 and
  // not the 40. Output without such a number, as after a failed command, gives an empty vector,
  // which fails the comparison in the test instead of throwing.
  static const std::regex channel(R"(: (\d+) /)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), channel); it != std::sregex_iterator(); ++it)
    volumes.push_back(std::stol((*it)[1]));
  return volumes;
}

// Strips trailing newlines and spaces only. pactl ends its answers with a newline, which would
// break both the comparisons and the module number appended to a later command.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

using PulseServer = tv_test::CPulseServer;

// One server serves the whole suite, because starting it is the slow part and its state can be
// reset by commands. SetUp restores the default source and the sink volume before each test; other
// changes, such as loaded modules, a test has to undo itself.
class PulseServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves s_server null and s_started false when the program is missing. SetUp therefore
    // repeats this check before it looks at s_started, so that the tests are skipped rather than
    // failed.
    if (access(PULSEAUDIO, X_OK) != 0) return;
    s_server = new PulseServer;
    s_started = s_server->Start();
  }
  static void TearDownTestSuite() {
    if (s_server) s_server->Stop();
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    if (access(PULSEAUDIO, X_OK) != 0) GTEST_SKIP() << PULSEAUDIO << " is not installed (Debian package pulseaudio)";
    ASSERT_TRUE(s_started) << "the private PulseAudio server did not start";
    // Earlier tests leave another default source or volume behind on the shared server, so both
    // are set again here.
    Shell("pactl set-default-source source.null");
    Shell("pactl set-sink-volume @DEFAULT_SINK@ 100%");
  }

  static PulseServer* s_server;
  static bool s_started;
};

PulseServer* PulseServerTest::s_server = nullptr;
bool PulseServerTest::s_started = false;

// Load yields no library at all, so a COutputVolume given this loader has only the mixer to work
// with.
struct NoLibrary : ILibraryLoader {
  std::unique_ptr<ILoadedLibrary> Load(const std::string&) override { return nullptr; }
};

TEST_F(PulseServerTest, OutputVolumeIsTheDefaultSinkVolume) {
  CPulseMixerSystem system;
  NoLibrary loader;
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, loader);
  ASSERT_TRUE(volume.IsOpen());
  EXPECT_EQ(volume.Channels(), 2u);
  // SetUp put the sink at 100%, which is 65536 on the server but 65535 at the top of the mixer's
  // range.
  EXPECT_EQ(volume.GetOutputVolume(), 65535u);

  EXPECT_TRUE(volume.SetOutputVolume(26214));
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{26214, 26214}));
  EXPECT_TRUE(volume.SetOutputVolume(0));  // the mixer way never goes below 2000
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{2000, 2000}));

  // 50% is 32768 on the server; scaled to 0..65535 that is 32767.5, which is read as 32768.
  Shell("pactl set-sink-volume @DEFAULT_SINK@ 50%");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the model's age
  EXPECT_EQ(volume.GetOutputVolume(), 32768u);
}

TEST_F(PulseServerTest, LibraryWayThroughTheShippedAudio2) {
  CPulseMixerSystem system;
  CDlLibraryLoader loader(TV_AUDIO2_DIR);
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, loader, COutputVolume::Way::Library);
  // Unlike the mixer way, where 2000 stays 2000 on the sink, the library way turns 2000 into full
  // silence and still reads it back as 2000.
  EXPECT_TRUE(volume.SetOutputVolume(2000));
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{0, 0}));
  EXPECT_EQ(volume.GetOutputVolume(), 2000u);
  EXPECT_TRUE(volume.SetOutputVolume(32768));
  // Scaled from 0..65535 to the server's 0..65536, 32768 becomes slightly more than 32768.5 and
  // rounds up to 32769.
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{32769, 32769}));
  Shell("pactl set-sink-volume @DEFAULT_SINK@ 40%");
  // 40% of the sink is 26214, a fraction of 0.4; times 65530 and cut to an integer this expects
  // 26212, not 26214.
  EXPECT_EQ(volume.GetOutputVolume(), uint32_t(26214.0f / 65535.0f * 65530.0));
  EXPECT_TRUE(volume.SetOutputVolume(65535));
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{65536, 65536}));
}

TEST_F(PulseServerTest, DeviceNameIsTheOutputDescription) {
  CPulseMixerSystem system;
  CMicrophoneMixer mixer(system);
  ASSERT_TRUE(mixer.Open());
  EXPECT_TRUE(mixer.FindMicrophoneLine());
  // The null sink has no card; its own description stands in.
  EXPECT_EQ(mixer.GetDeviceName(), "Null Output");
}

TEST_F(PulseServerTest, NullSourceBecomesTheRecordingSource) {
  // load-module prints the number of the new module. It is kept for unload-module at the end,
  // since the server outlives this test.
  const std::string module = Trim(Shell("pactl load-module module-null-source source_name=line_in description=Line-In"));
  // Starting from line_in makes the later switch to source.null visible; with source.null already
  // the default, a selection that did nothing would pass too.
  Shell("pactl set-default-source line_in");
  ASSERT_EQ(Trim(Shell("pactl get-default-source")), "line_in");
  CPulseMixerSystem system;
  CMicrophoneMixer mixer(system);
  ASSERT_TRUE(mixer.Open());
  EXPECT_TRUE(mixer.FindMicrophoneLine());
  EXPECT_EQ(mixer.RecordingSourceCount(), 2);  // monitors are no inputs
  ASSERT_TRUE(mixer.FindMicrophoneInput());
  EXPECT_EQ(mixer.SelectorType(), MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_EQ(mixer.SelectorItemCount(), 2u);
  // No input says microphone: the item stays the first one, the null source.
  EXPECT_EQ(mixer.MicrophoneItem(), 0u);
  EXPECT_TRUE(mixer.SelectMicrophoneInput(1));
  EXPECT_EQ(Trim(Shell("pactl get-default-source")), "source.null");
  Shell("pactl unload-module " + module);
}

TEST_F(PulseServerTest, MicrophoneBecomesTheRecordingSourceAtTwoThirds) {
  // Both the name and the description say microphone, so this source, listed after source.null,
  // must be picked as item 1.
  const std::string module = Trim(Shell("pactl load-module module-null-source source_name=usb_mic description=USB-Microphone"));
  CPulseMixerSystem system;
  CMicrophoneMixer mixer(system);
  ASSERT_TRUE(mixer.Open());
  EXPECT_TRUE(mixer.FindMicrophoneLine());
  EXPECT_TRUE(mixer.HasMicrophoneVolume());
  EXPECT_EQ(mixer.MicrophoneStepLimit(), 32767u);
  ASSERT_TRUE(mixer.FindMicrophoneInput());
  EXPECT_EQ(mixer.MicrophoneItem(), 1u);
  EXPECT_TRUE(mixer.SelectMicrophoneInput(1));
  EXPECT_EQ(Trim(Shell("pactl get-default-source")), "usb_mic");
  // 43689 is two thirds of 65535; on the server's range it becomes 43689.67 and rounds to 43690.
  EXPECT_TRUE(mixer.SetMicrophoneVolume());
  // 43689 of 65535 on the server's 0..65536.
  EXPECT_EQ(PactlVolumes("source", "usb_mic"), (std::vector<long>{43690, 43690}));

  // Unplugged: the selection and the volume fail, nothing else changes.
  Shell("pactl unload-module " + module);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The mixer still holds the item it found before the module went. It must report the failure and
  // not fall back to the remaining source.
  EXPECT_FALSE(mixer.SelectMicrophoneInput(1));
  EXPECT_FALSE(mixer.SetMicrophoneVolume());
  EXPECT_EQ(Trim(Shell("pactl get-default-source")), "source.null");
}

TEST_F(PulseServerTest, AlsaBackendOnThePulseControlDevice) {
  // Reaches the same server through ALSA's "pulse" control device, so pactl can check what the
  // ALSA backend did.
  CAlsaMixerSystem system("pulse");
  NoLibrary loader;
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, loader);
  ASSERT_TRUE(volume.IsOpen());
  EXPECT_TRUE(volume.SetOutputVolume(26214));
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{26214, 26214}));
  EXPECT_EQ(volume.GetOutputVolume(), 26214u);

  CMicrophoneMixer mixer(system);
  ASSERT_TRUE(mixer.Open());
  EXPECT_TRUE(mixer.FindMicrophoneLine());
  EXPECT_FALSE(mixer.GetDeviceName().empty());
  // Its capture element has a capture switch: a MIXER selector of one item.
  ASSERT_TRUE(mixer.FindMicrophoneInput());
  // The PulseAudio backend offers a MUX with one item per source; here there is one capture
  // element, and selecting it means switching its capture on.
  EXPECT_EQ(mixer.SelectorType(), MIXERCONTROL_CONTROLTYPE_MIXER);
  EXPECT_EQ(mixer.SelectorItemCount(), 1u);
  // Muted from outside first, so that the unmuting by SelectMicrophoneInput can be seen.
  Shell("pactl set-source-mute @DEFAULT_SOURCE@ 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the model's age
  EXPECT_TRUE(mixer.SelectMicrophoneInput(1));
  EXPECT_EQ(Trim(Shell("pactl get-source-mute @DEFAULT_SOURCE@")), "Mute: no");
}

TEST_F(PulseServerTest, ServerThatStopsAnsweringFailsWithinAboutASecond) {
  CPulseMixerSystem system;
  NoLibrary loader;
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, loader);
  ASSERT_TRUE(volume.IsOpen());
  // A known volume for the check at the end. All objects are opened while the server still
  // answers, so the calls below run on connections that already exist.
  ASSERT_TRUE(volume.SetOutputVolume(30000));
  CMicrophoneMixer mixer(system);
  ASSERT_TRUE(mixer.Open());

  // SIGSTOP freezes the process but leaves its socket open. The client gets no error, only
  // silence, so each call has to end by its own time limit.
  ASSERT_EQ(kill(s_server->Pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto timed = [](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
  };
  const auto limit = std::chrono::milliseconds(1500);
  EXPECT_LT(timed([&] { EXPECT_FALSE(volume.SetOutputVolume(50000)); }), limit);
  EXPECT_LT(timed([&] { EXPECT_EQ(volume.GetOutputVolume(), 0u); }), limit);
  EXPECT_LT(timed([&] { EXPECT_TRUE(mixer.FindMicrophoneLine()); }), limit);
  EXPECT_LT(timed([&] { EXPECT_FALSE(mixer.FindMicrophoneInput()); }), limit);
  // A new system has no connection yet, so this covers the time limit on connecting as well.
  CPulseMixerSystem fresh;
  EXPECT_LT(timed([&] { EXPECT_EQ(fresh.DeviceCount(), 0u); }), limit);
  // Has to be reached whatever the calls above return, because the other tests and the teardown
  // use this server. That is why the checks since SIGSTOP are EXPECT and not ASSERT.
  ASSERT_EQ(kill(s_server->Pid(), SIGCONT), 0);

  // Answering again: the volume was left as it was.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A request for 50000 left waiting in the socket would take effect once the server wakes; the
  // volume must still be 30000.
  EXPECT_EQ(PactlVolumes("sink", "@DEFAULT_SINK@"), (std::vector<long>{30000, 30000}));
}

// Uses no fixture, so it also runs where PulseAudio is not installed. Open succeeds without a
// device here, while the ALSA backend below refuses it.
TEST(PulseAbsentTest, NoServerMeansNoDevice) {
  const auto start = std::chrono::steady_clock::now();
  CPulseMixerSystem system("unix:/nonexistent/tv-audio-sock");
  EXPECT_EQ(system.DeviceCount(), 0u);
  EXPECT_EQ(system.OpenDevice(0), nullptr);
  CMicrophoneMixer mixer(system);
  EXPECT_TRUE(mixer.Open());
  EXPECT_TRUE(mixer.FindMicrophoneLine());
  EXPECT_EQ(mixer.GetDeviceName(), "");
  EXPECT_FALSE(mixer.FindMicrophoneInput());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(AlsaAbsentTest, NoSuchControlDeviceOpensNothing) {
  CAlsaMixerSystem system("hw:97");
  EXPECT_EQ(system.OpenDevice(0), nullptr);
  CMicrophoneMixer mixer(system);
  EXPECT_FALSE(mixer.Open());
  EXPECT_EQ(mixer.GetDeviceName(), "");
  EXPECT_FALSE(mixer.FindMicrophoneInput());
}

// "Dynamic" contains "mic" in the middle of a word and must not count. A space, a hyphen and an
// underscore all begin a new word, and case is ignored.
TEST(SaysMicrophoneTest, MicAtTheStartOfAWord) {
  for (const char* yes : {"analog-input-mic", "Internal Mic", "Microphone", "headset_mic", "MIC"})
    EXPECT_TRUE(SaysMicrophone(yes)) << yes;
  for (const char* no : {"Dynamic Input", "Null Input", "mi", "", "analog-input-linein"})
    EXPECT_FALSE(SaysMicrophone(no)) << no;
}

}  // namespace
}  // namespace tv
