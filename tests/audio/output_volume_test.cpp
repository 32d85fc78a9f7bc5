// The output volume through the mixer (over the fake) and through the output-volume
// library (a test module loaded with dlopen).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>

#include "audio/fake_mixer_device.h"
#include "audio/output_volume.h"
#include "audio/volume_scale.h"

namespace tv {
namespace {

constexpr uint32_t VOLUME_ID = 1;
constexpr uint32_t MUTE_ID = 2;

// A card with a stereo speaker volume, a mute and a recording line. The two channel values differ,
// so a test can tell a read of the first channel from an average and can see a write level both.
// The loader's folder does not exist, so no library can supply a volume here.
class OutputVolumeMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MixerModel& m = m_system.Model();
    m.name = "Test Audio Device";
    m.AddDestination(0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers", 2);
    m.AddControl(0, VOLUME_ID, MIXERCONTROL_CONTROLTYPE_VOLUME, "Master Volume", 2, 65536).values = {40000, 30000};
    m.AddControl(0, MUTE_ID, MIXERCONTROL_CONTROLTYPE_MUTE, "Master Mute", 1, 2);
    m.AddDestination(1, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", 1);
  }

  CFakeMixerSystem m_system;
  CDlLibraryLoader m_loader{"/nonexistent"};
};

TEST_F(OutputVolumeMixerTest, ReadsTheFirstChannel) {
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader);
  EXPECT_FALSE(volume.UsesLibrary());
  EXPECT_TRUE(volume.IsOpen());
  EXPECT_TRUE(volume.LastResult());
  EXPECT_EQ(volume.Channels(), 2u);
  EXPECT_EQ(volume.GetOutputVolume(), 40000u);
}

// value is asked for and written must reach both channels. The range is 2000..65535: 1999 becomes
// 2000, 2001 stays, and 70000 becomes 65535.
struct SetCase {
  uint32_t value;
  uint32_t written;
};

class OutputVolumeSetTest : public OutputVolumeMixerTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(OutputVolumeSetTest, WritesOneUniformValueClampedToTheMixerRange) {
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader);
  EXPECT_TRUE(volume.SetOutputVolume(GetParam().value));
  // Round brackets make two equal elements; braces would make the list {2, written}.
  EXPECT_EQ(m_system.State().Values(VOLUME_ID), (std::vector<uint32_t>(2, GetParam().written)));
  EXPECT_EQ(volume.GetOutputVolume(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Values, OutputVolumeSetTest,
                         ::testing::Values(SetCase{0, 2000}, SetCase{1999, 2000}, SetCase{2000, 2000},
                                           SetCase{2001, 2001}, SetCase{32768, 32768},
                                           SetCase{65535, 65535}, SetCase{70000, 65535}));

TEST_F(OutputVolumeMixerTest, WithoutMixerNothingIsReadOrWritten) {
  struct Case {
    const char* what;
    void (*breakIt)(FakeMixerState&);
  } cases[] = {
      {"no device", [](FakeMixerState& s) { s.deviceCount = 0; }},
      {"device does not open", [](FakeMixerState& s) { s.openFails = true; }},
      {"no speakers line", [](FakeMixerState& s) { s.failing = {FakeMixerCall::LineByComponentType}; }},
      {"no volume control", [](FakeMixerState& s) { s.failing = {FakeMixerCall::ControlByType}; }},
  };
  for (const Case& c : cases) {
    CFakeMixerSystem system;
    system.State() = m_system.State();
    c.breakIt(system.State());
    COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, m_loader);
    EXPECT_FALSE(volume.LastResult()) << c.what;
    // The failing calls work again from here, so the zero and the refused write must come from
    // what the constructor could not find, not from a call that fails afresh.
    system.State().failing.clear();
    EXPECT_EQ(volume.GetOutputVolume(), 0u) << c.what;
    EXPECT_FALSE(volume.SetOutputVolume(30000)) << c.what;
    EXPECT_TRUE(system.State().writes.empty()) << c.what;
  }
}

TEST_F(OutputVolumeMixerTest, FailedReadGivesZeroAndFailedWriteFalse) {
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader);
  m_system.State().failing = {FakeMixerCall::GetValues, FakeMixerCall::SetValues};
  EXPECT_EQ(volume.GetOutputVolume(), 0u);
  EXPECT_FALSE(volume.SetOutputVolume(30000));
  m_system.State().failing.clear();
  EXPECT_EQ(volume.GetOutputVolume(), 40000u);  // unchanged
}

// At start-up the window shows the volume it read and writes it back: a read that
// failed must not become a volume of 2000 (3 %) on the device.
TEST_F(OutputVolumeMixerTest, AFailedReadIsNotWrittenBack) {
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader);
  EXPECT_EQ(volume.GetOutputVolume(), 40000u);
  EXPECT_FALSE(volume.ReadFailed());
  m_system.State().failing = {FakeMixerCall::GetValues};
  const uint32_t shown = volume.GetOutputVolume();
  EXPECT_TRUE(volume.ReadFailed());
  m_system.State().failing.clear();
  {
    // The failure is cleared before this, so the refusal comes from the hold and not from the
    // device. ReadFailed() is passed in when the hold is made, and writes go through again once
    // its scope ends.
    COutputVolume::WriteHold hold(volume, volume.ReadFailed());
    EXPECT_FALSE(volume.SetOutputVolume(shown));
  }
  EXPECT_TRUE(m_system.State().writes.empty());
  EXPECT_EQ(m_system.State().Values(VOLUME_ID), (std::vector<uint32_t>{40000, 30000}));
  EXPECT_TRUE(volume.SetOutputVolume(50000)) << "the learner's own moves are written";
  EXPECT_EQ(m_system.State().writes.size(), 1u);
}

// The library way, on the test module built beside this test.
class OutputVolumeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opening the same file again with dlopen gives the module already loaded, so an answer set
    // through these pointers is seen by the COutputVolume under test, which loads it through
    // m_loader. This handle also keeps the module and its state in memory for the whole test.
    m_module = dlopen(TV_TEST_MODULE_DIR "/audio2.dll", RTLD_NOW);
    ASSERT_NE(m_module, nullptr) << dlerror();
    m_setAnswer = reinterpret_cast<void (*)(float)>(dlsym(m_module, "TestSetAnswer"));
    m_setCalls = reinterpret_cast<int (*)()>(dlsym(m_module, "TestSetCalls"));
    m_getVolume = reinterpret_cast<GetVolumeFn>(dlsym(m_module, "GetVolume"));
    ASSERT_TRUE(m_setAnswer && m_setCalls && m_getVolume);
  }
  void TearDown() override {
    // TearDown runs even when an assertion ended SetUp early, so the handle may be null.
    if (m_module) dlclose(m_module);
  }

  CFakeMixerSystem m_system;
  CDlLibraryLoader m_loader{TV_TEST_MODULE_DIR};
  void* m_module = nullptr;
  void (*m_setAnswer)(float) = nullptr;
  int (*m_setCalls)() = nullptr;
  GetVolumeFn m_getVolume = nullptr;
};

TEST_F(OutputVolumeLibraryTest, LibraryWayOpensNoMixer) {
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader, COutputVolume::Way::Library);
  EXPECT_TRUE(volume.UsesLibrary());
  EXPECT_FALSE(volume.IsOpen());
  EXPECT_EQ(COutputVolume::SystemWay(), COutputVolume::Way::Mixer);
}

// Answers between 0 and 1 are multiplied by 65530 and cut to a whole number: 0.25 gives 16382.5,
// so 16382. From 1.0 up the result is 65535, and at 0 or below it is 2000. A tiny positive answer
// is not raised to 2000: 0.0001 gives 6. NaN gives 0.
TEST_F(OutputVolumeLibraryTest, GetVolumeIsScaledBy65530) {
  struct Case {
    float f;
    uint32_t expected;
  } cases[] = {{0.5f, 32765}, {0.0f, 2000}, {-0.25f, 2000}, {1.0f, 65535}, {1.5f, 65535},
               {0.25f, 16382}, {0.0001f, 6}, {NAN, 0}};
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader, COutputVolume::Way::Library);
  for (const Case& c : cases) {
    m_setAnswer(c.f);
    EXPECT_EQ(volume.GetOutputVolume(), c.expected) << c.f;
  }
}

// Writing divides by 65535 while reading multiplies by 65530, so a value need not come back
// unchanged: 32768 would read as 32765.
TEST_F(OutputVolumeLibraryTest, SetVolumeSilencesAtAndBelow2000) {
  struct Case {
    uint32_t value;
    float f;
  } cases[] = {{0, 0.0f}, {2000, 0.0f}, {2001, 2001.0f / 65535.0f}, {32768, 32768.0f / 65535.0f},
               {65535, 1.0f}, {70000, 1.0f}};
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_system, m_loader, COutputVolume::Way::Library);
  // Counts from the module's present total, not from zero. Each write, silence included, must
  // reach the library exactly once.
  int calls = m_setCalls();
  for (const Case& c : cases) {
    EXPECT_TRUE(volume.SetOutputVolume(c.value)) << c.value;
    EXPECT_EQ(m_setCalls(), ++calls) << c.value;
    EXPECT_FLOAT_EQ(m_getVolume(), c.f) << c.value;
  }
  // Silence reads back as 2000, not 0.
  EXPECT_TRUE(volume.SetOutputVolume(2000));
  EXPECT_EQ(volume.GetOutputVolume(), 2000u);
  EXPECT_TRUE(m_system.State().writes.empty());
}

TEST(OutputVolumeLibraryMissingTest, MissingLibraryOrExportFails) {
  CFakeMixerSystem system;
  struct Case {
    const char* folder;
    uint32_t get;
  } cases[] = {{"/nonexistent", 0}, {TV_PARTIAL_MODULE_DIR, 0}};
  for (const Case& c : cases) {
    CDlLibraryLoader loader(c.folder);
    COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, loader, COutputVolume::Way::Library);
    EXPECT_FALSE(volume.SetOutputVolume(30000)) << c.folder;
    if (std::string(c.folder) == "/nonexistent") {
      EXPECT_EQ(volume.GetOutputVolume(), c.get);
    }
  }
  // The partial module has GetVolume but no SetVolume: reading works, writing does not.
  CDlLibraryLoader loader(TV_PARTIAL_MODULE_DIR);
  COutputVolume volume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, system, loader, COutputVolume::Way::Library);
  // Each export is needed only for its own direction. An answer of 0.75 gives 49147.5, cut to
  // 49147.
  EXPECT_EQ(volume.GetOutputVolume(), uint32_t(0.75 * 65530));
}

// A name with a path in it is refused even when it leads to the very file that has just loaded. An
// empty name or an empty folder gives no library either.
TEST(DlLibraryLoaderTest, LoadsOnlyPlainNamesFromItsFolder) {
  CDlLibraryLoader loader(TV_TEST_MODULE_DIR);
  EXPECT_NE(loader.Load("audio2.dll"), nullptr);
  EXPECT_EQ(loader.Load(TV_TEST_MODULE_DIR "/audio2.dll"), nullptr);
  EXPECT_EQ(loader.Load("../module/audio2.dll"), nullptr);
  EXPECT_EQ(loader.Load(""), nullptr);
  EXPECT_EQ(CDlLibraryLoader("").Load("audio2.dll"), nullptr);
  EXPECT_FALSE(CDlLibraryLoader::ProgramFolder().empty());
}

// Values outside a range are clipped to its ends. The range 0..65535 goes through both loops
// below; the others go through one, since a coarser scale cannot hold every value of a finer one.
TEST(VolumeScaleTest, RoundTripsExactly) {
  struct Range {
    int64_t minimum, maximum;
  } ranges[] = {{0, 65536}, {0, 65535}, {0, 87}, {-31, 0}, {0, 1}, {0, 100000}};
  for (const Range& r : ranges) {
    EXPECT_EQ(ScaleToMixer(r.minimum, r.minimum, r.maximum), 0u);
    EXPECT_EQ(ScaleToMixer(r.maximum, r.minimum, r.maximum), 65535u);
    EXPECT_EQ(ScaleToMixer(r.maximum + 5, r.minimum, r.maximum), 65535u);  // amplified
    EXPECT_EQ(ScaleToMixer(r.minimum - 5, r.minimum, r.maximum), 0u);
    // On ranges no finer than ours every backend step survives the trip through 0..65535.
    if (r.maximum - r.minimum <= 65535) {
      // The stride limits wide ranges to about a thousand samples: 0..65535 goes by 65, while
      // 0..87 goes by 1.
      for (int64_t b = r.minimum; b <= r.maximum; b += std::max<int64_t>(1, (r.maximum - r.minimum) / 997))
        EXPECT_EQ(ScaleFromMixer(ScaleToMixer(b, r.minimum, r.maximum), r.minimum, r.maximum), b);
    }
    // On ranges at least as fine as ours every mixer value survives the other way.
    if (r.maximum - r.minimum >= 65535) {
      for (uint32_t v = 0; v <= 65535; v += 7)
        EXPECT_EQ(ScaleToMixer(ScaleFromMixer(v, r.minimum, r.maximum), r.minimum, r.maximum), v);
    }
  }
  // Both directions round to the nearest: 43689 * 65536 / 65535 = 43689.67 gives 43690, and 26214
  // * 65535 / 65536 = 26213.6 gives 26214. A range of a single value has no width to scale by and
  // returns that value, here 5.
  EXPECT_EQ(ScaleFromMixer(43689, 0, 65536), 43690);
  EXPECT_EQ(ScaleToMixer(26214, 0, 65536), 26214u);
  EXPECT_EQ(ScaleFromMixer(100, 5, 5), 5);
}

}  // namespace
}  // namespace tv
