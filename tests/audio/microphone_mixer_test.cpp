// The microphone walks over the fake mixer: every branch of the search and the
// selection, and the volume value written.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/fake_mixer_device.h"
#include "audio/microphone_mixer.h"

namespace tv {
namespace {

// Ids of the lines and controls on the test card. The mixer's destination, source and item results
// are zero-based positions instead: the microphone has line id 0x102 but is source 1.
constexpr uint32_t SPEAKERS_LINE = 0;
constexpr uint32_t RECORDING_LINE = 1;
constexpr uint32_t LINE_IN = 0x101;
constexpr uint32_t MIC_LINE = 0x102;
constexpr uint32_t CD_LINE = 0x103;
constexpr uint32_t SELECTOR = 3;
constexpr uint32_t MIC_VOLUME = 0x201;
constexpr uint32_t MIC_MUTE = 0x202;

struct Item {
  uint32_t lineId;
  const char* name;
};

// A card like the usual ones: speakers and recording destinations, a line input, a
// microphone and a CD input on the recording side, a selector over them.
class MicrophoneMixerTest : public ::testing::Test {
 protected:
  // Fills the fake's model and is called before Open(). micSteps is the step count of the
  // microphone's volume control. micType lets a test give that line another component type while
  // its name and controls stay the same.
  void BuildCard(uint32_t selectorType, std::vector<Item> items, uint32_t micSteps = 65536,
                 uint32_t micType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
    MixerModel& m = m_system.Model();
    m.name = "Test Audio Device";
    m.AddDestination(SPEAKERS_LINE, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers", 2);
    m.AddControl(SPEAKERS_LINE, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, "Master Volume", 2, 65536);
    const uint32_t rec = m.AddDestination(RECORDING_LINE, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", 2);
    m.AddSource(rec, LINE_IN, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", 2);
    m.AddSource(rec, MIC_LINE, micType, "Mic Volume", 1);
    m.AddSource(rec, CD_LINE, MIXERLINE_COMPONENTTYPE_SRC_LINE, "CD", 2);
    m.AddControl(MIC_LINE, MIC_VOLUME, MIXERCONTROL_CONTROLTYPE_VOLUME, "Mic Volume", 1, micSteps);
    m.AddControl(MIC_LINE, MIC_MUTE, MIXERCONTROL_CONTROLTYPE_MUTE, "Mic Mute", 1, 2);
    std::vector<MixerListItem> list;
    for (const Item& i : items) list.push_back({i.lineId, i.name});
    // Type 0 with no items builds a card without a selector; a real type with no items builds an
    // empty selector. The input search has to fail on both.
    if (!list.empty() || selectorType != 0)
      m.AddSelector(RECORDING_LINE, SELECTOR, selectorType, "Recording Source", list);
  }
  // Sets the model directly, past the mixer calls, so a preset does not show up as a write. It
  // takes one value per item, in item order.
  void SetSelector(std::vector<uint32_t> values) { m_system.Model().FindControl(SELECTOR)->values = values; }
  std::vector<uint32_t> Selector() { return m_system.State().Values(SELECTOR); }

  // The mixer is built on m_system, which is therefore declared first and destroyed last.
  CFakeMixerSystem m_system;
  CMicrophoneMixer m_mixer{m_system};
};

const std::vector<Item> STANDARD_ITEMS = {{LINE_IN, "Line In"}, {MIC_LINE, "Mic Volume"}, {CD_LINE, "CD"}};

// Having no mixer is not an error: Open() and the line search return true with nothing behind
// them, so a caller has to look at IsOpen() or the source count. The input search, the selection
// and the volume write do return false.
TEST_F(MicrophoneMixerTest, NoDeviceOpensWithoutHandleAndFindsNothing) {
  m_system.State().deviceCount = 0;
  EXPECT_TRUE(m_mixer.Open());
  EXPECT_FALSE(m_mixer.IsOpen());
  EXPECT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_EQ(m_mixer.GetDeviceName(), "");
  EXPECT_EQ(m_mixer.RecordingSourceCount(), 0);
  EXPECT_FALSE(m_mixer.FindMicrophoneInput());
  EXPECT_FALSE(m_mixer.SelectMicrophoneInput(1));
  EXPECT_FALSE(m_mixer.SetMicrophoneVolume());
}

TEST_F(MicrophoneMixerTest, OpenFailsWhenTheDeviceDoesNotOpenOrAnswer) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  m_system.State().openFails = true;
  EXPECT_FALSE(m_mixer.Open());
  m_system.State().openFails = false;
  m_system.State().failing = {FakeMixerCall::Caps};
  EXPECT_FALSE(m_mixer.Open());
  EXPECT_EQ(m_mixer.GetDeviceName(), "");
  // Without capabilities the search sees no destinations and still succeeds.
  EXPECT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_EQ(m_mixer.RecordingSourceCount(), 0);
}

TEST_F(MicrophoneMixerTest, FindsTheMicrophoneSourceOfTheRecordingDestination) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  ASSERT_TRUE(m_mixer.Open());
  EXPECT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_EQ(m_mixer.GetDeviceName(), "Test Audio Device");
  EXPECT_EQ(m_mixer.RecordingDestination(), 1);
  EXPECT_EQ(m_mixer.RecordingSourceCount(), 3);
  EXPECT_EQ(m_mixer.RecordingDestinationName(), "Recording");
  EXPECT_EQ(m_mixer.MicrophoneSource(), 1);
  EXPECT_EQ(m_mixer.MicrophoneLineId(), MIC_LINE);
  EXPECT_TRUE(m_mixer.HasMicrophoneVolume());
  EXPECT_EQ(m_mixer.MicrophoneStepLimit(), 32767u);
}

// The walk does not stop at the first recording destination; the later one replaces its results.
// The destination is position 2, not line id 0x50, and the step limit is 101 - 1 = 100 instead of
// 32767.
TEST_F(MicrophoneMixerTest, TheLastRecordingDestinationWins) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  MixerModel& m = m_system.Model();
  const uint32_t second = m.AddDestination(0x50, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Second Recording", 1);
  m.AddSource(second, 0x51, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Aux", 1);
  m.AddSource(second, 0x52, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Front Mic", 1);
  m.AddControl(0x52, 0x53, MIXERCONTROL_CONTROLTYPE_VOLUME, "Front Mic Volume", 1, 101);
  ASSERT_TRUE(m_mixer.Open());
  EXPECT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_EQ(m_mixer.RecordingDestination(), 2);
  EXPECT_EQ(m_mixer.RecordingSourceCount(), 2);
  EXPECT_EQ(m_mixer.RecordingDestinationName(), "Second Recording");
  EXPECT_EQ(m_mixer.MicrophoneSource(), 1);
  EXPECT_EQ(m_mixer.MicrophoneLineId(), 0x52u);
  EXPECT_EQ(m_mixer.MicrophoneStepLimit(), 100u);
}

// The line keeps its name and volume control but not its microphone type, so it is passed over.
// The search still returns true; HasMicrophoneVolume() tells whether there is something to write.
TEST_F(MicrophoneMixerTest, NoMicrophoneSourceLeavesNoVolumeToWrite) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS, 65536, MIXERLINE_COMPONENTTYPE_SRC_LINE);
  ASSERT_TRUE(m_mixer.Open());
  EXPECT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_FALSE(m_mixer.HasMicrophoneVolume());
  EXPECT_FALSE(m_mixer.SetMicrophoneVolume());
  EXPECT_TRUE(m_system.State().writes.empty());
}

// steps is what the control reports, stepLimit what the mixer makes of it; value counts only when
// written is true.
struct VolumeCase {
  uint32_t steps;
  uint32_t stepLimit;
  bool written;
  uint32_t value;
};

class MicrophoneVolumeTest : public MicrophoneMixerTest,
                             public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(MicrophoneVolumeTest, WritesTwoThirdsOnTheStepGrid) {
  const VolumeCase& c = GetParam();
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS, c.steps);
  ASSERT_TRUE(m_mixer.Open());
  ASSERT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_EQ(m_mixer.MicrophoneStepLimit(), c.stepLimit);
  EXPECT_EQ(m_mixer.SetMicrophoneVolume(), c.written);
  if (c.written) {
    ASSERT_EQ(m_system.State().writes.size(), 1u);
    EXPECT_EQ(m_system.State().writes[0].controlId, MIC_VOLUME);
    EXPECT_EQ(m_system.State().Values(MIC_VOLUME), std::vector<uint32_t>{c.value});
  } else {
    EXPECT_TRUE(m_system.State().writes.empty());
  }
}

// The limit is steps - 1, capped at 32767. The expected values are two thirds of the limit,
// rounded down to a step and scaled to 0..65535: limit 100 gives step 66, and 66 * 65535 / 100 =
// 43253.1, so 43253; limit 32767 gives step 21844 and 43688.7, so 43689. With limit 1 the step
// falls to 0, which is still written; with limit 0 there is no grid and nothing is written.
INSTANTIATE_TEST_SUITE_P(Steps, MicrophoneVolumeTest,
                         ::testing::Values(VolumeCase{65536, 32767, true, 43689},
                                           VolumeCase{32768, 32767, true, 43689},
                                           VolumeCase{0, 32767, true, 43689},  // no steps: the cap
                                           VolumeCase{101, 100, true, 43253},
                                           VolumeCase{4, 3, true, 43690},
                                           VolumeCase{2, 1, true, 0},
                                           VolumeCase{1, 0, false, 0}));

TEST_F(MicrophoneMixerTest, MicrophoneVolumeWithItemsWritesEveryItem) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  MixerModelControl* volume = m_system.Model().FindControl(MIC_VOLUME);
  // A control with this flag holds a value per channel and item, here 1 * 2 = 2. The flag, the
  // item count, items and values have to agree in the model.
  volume->control.fdwControl |= MIXERCONTROL_CONTROLF_MULTIPLE;
  volume->control.cMultipleItems = 2;
  volume->items = {{MIC_LINE, "Left"}, {MIC_LINE, "Right"}};
  volume->values = {0, 0};
  ASSERT_TRUE(m_mixer.Open());
  ASSERT_TRUE(m_mixer.FindMicrophoneLine());
  EXPECT_TRUE(m_mixer.SetMicrophoneVolume());
  EXPECT_EQ(m_system.State().Values(MIC_VOLUME), (std::vector<uint32_t>{43689, 43689}));
}

TEST_F(MicrophoneMixerTest, RefusedVolumeWriteReportsFailure) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  ASSERT_TRUE(m_mixer.Open());
  ASSERT_TRUE(m_mixer.FindMicrophoneLine());
  m_system.State().failing = {FakeMixerCall::SetValues};
  EXPECT_FALSE(m_mixer.SetMicrophoneVolume());
}

// found is the return value and means that a selector with items was read, not that a microphone
// is among them; microphoneItem is the position the mixer then holds.
struct InputCase {
  const char* what;
  uint32_t selectorType;
  std::vector<Item> items;
  bool found;
  uint32_t microphoneItem;
};

class MicrophoneInputTest : public MicrophoneMixerTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(MicrophoneInputTest, FindsTheMicrophoneItem) {
  const InputCase& c = GetParam();
  BuildCard(c.selectorType, c.items);
  // Lines the items stand for that are no source of the recording destination.
  m_system.Model().AddOtherLine(0x301, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Microphone");
  m_system.Model().AddOtherLine(0x302, MIXERLINE_COMPONENTTYPE_SRC_LINE, "microphone");
  ASSERT_TRUE(m_mixer.Open());
  EXPECT_EQ(m_mixer.FindMicrophoneInput(), c.found) << c.what;
  EXPECT_EQ(m_mixer.MicrophoneItem(), c.microphoneItem) << c.what;
  if (c.found) {
    EXPECT_EQ(m_mixer.SelectorType(), c.selectorType) << c.what;
    EXPECT_EQ(m_mixer.SelectorItemCount(), c.items.size()) << c.what;
  }
}

// A line of microphone type wins over an item's text wherever it stands: with the text at item 0
// and the line at item 2 the result is 2. Without such a line the exact text "Microphone" decides.
// In lower case it matches nothing, yet the search succeeds and the item stays at its starting 0.
// An item whose line is unknown is skipped.
INSTANTIATE_TEST_SUITE_P(
    Items, MicrophoneInputTest,
    ::testing::Values(
        InputCase{"microphone line", MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS, true, 1},
        InputCase{"mixer selector", MIXERCONTROL_CONTROLTYPE_MIXER, {{CD_LINE, "CD"}, {LINE_IN, "Line"}, {MIC_LINE, "Mic"}}, true, 2},
        InputCase{"by name", MIXERCONTROL_CONTROLTYPE_MUX, {{LINE_IN, "Line In"}, {0x301, "Microphone"}}, true, 1},
        InputCase{"name letter case counts", MIXERCONTROL_CONTROLTYPE_MUX, {{LINE_IN, "Line In"}, {0x302, "microphone"}}, true, 0},
        InputCase{"line type before name", MIXERCONTROL_CONTROLTYPE_MUX, {{0x301, "Microphone"}, {CD_LINE, "CD"}, {MIC_LINE, "Mic"}}, true, 2},
        InputCase{"item of an unknown line", MIXERCONTROL_CONTROLTYPE_MUX, {{0x999, "Gone"}, {MIC_LINE, "Mic"}}, true, 1},
        InputCase{"selector without items", MIXERCONTROL_CONTROLTYPE_MUX, {}, false, 0},
        InputCase{"no selector", 0, {}, false, 0}));

// The mux is added first and still loses. Two items instead of three, and the microphone at 0
// instead of 1, show which selector was read.
TEST_F(MicrophoneMixerTest, MixerSelectorIsPreferredOverMux) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  m_system.Model().AddSelector(RECORDING_LINE, 4, MIXERCONTROL_CONTROLTYPE_MIXER, "Recording Mixer",
                               {{MIC_LINE, "Mic"}, {LINE_IN, "Line"}});
  ASSERT_TRUE(m_mixer.Open());
  EXPECT_TRUE(m_mixer.FindMicrophoneInput());
  EXPECT_EQ(m_mixer.SelectorType(), MIXERCONTROL_CONTROLTYPE_MIXER);
  EXPECT_EQ(m_mixer.SelectorItemCount(), 2u);
  EXPECT_EQ(m_mixer.MicrophoneItem(), 0u);
}

TEST_F(MicrophoneMixerTest, MicrophoneItemKeepsItsValueWhenASearchFindsNothing) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, {{LINE_IN, "Line In"}, {CD_LINE, "CD"}, {0x301, "Microphone"}});
  m_system.Model().AddOtherLine(0x301, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Microphone");
  ASSERT_TRUE(m_mixer.Open());
  ASSERT_TRUE(m_mixer.FindMicrophoneInput());
  EXPECT_EQ(m_mixer.MicrophoneItem(), 2u);
  // Now neither line type nor text matches. Position 2 differs from the starting 0, so the check
  // can tell a kept item from a reset one.
  m_system.Model().FindControl(SELECTOR)->items[2].szName = "microphone";
  EXPECT_TRUE(m_mixer.FindMicrophoneInput());
  EXPECT_EQ(m_mixer.MicrophoneItem(), 2u);
  // Item texts that cannot be read leave it too, and still succeed.
  m_system.State().failing = {FakeMixerCall::ListText};
  EXPECT_TRUE(m_mixer.FindMicrophoneInput());
  EXPECT_EQ(m_mixer.MicrophoneItem(), 2u);
}

// Each query fails alone, since the assignment replaces the failing set. Unlike unreadable item
// texts, either failure makes the search return false.
TEST_F(MicrophoneMixerTest, FailingQueriesFailTheInputSearch) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  ASSERT_TRUE(m_mixer.Open());
  for (FakeMixerCall call : {FakeMixerCall::LineByComponentType, FakeMixerCall::ControlByType}) {
    m_system.State().failing = {call};
    EXPECT_FALSE(m_mixer.FindMicrophoneInput());
  }
}

// before and after hold one value per entry of STANDARD_ITEMS, with the microphone at position 1;
// state 1 selects it and 0 clears it.
struct SelectCase {
  const char* what;
  uint32_t selectorType;
  int state;
  std::vector<uint32_t> before;
  std::vector<uint32_t> after;
};

class SelectMicrophoneTest : public MicrophoneMixerTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectMicrophoneTest, SetsTheSelectorValues) {
  const SelectCase& c = GetParam();
  BuildCard(c.selectorType, STANDARD_ITEMS);
  SetSelector(c.before);
  ASSERT_TRUE(m_mixer.Open());
  ASSERT_TRUE(m_mixer.FindMicrophoneInput());
  ASSERT_EQ(m_mixer.MicrophoneItem(), 1u);
  EXPECT_TRUE(m_mixer.SelectMicrophoneInput(c.state)) << c.what;
  EXPECT_EQ(Selector(), c.after) << c.what;
  if (c.selectorType == MIXERCONTROL_CONTROLTYPE_MUX && c.state == 1) {
    const std::vector<uint32_t> now = Selector();
    EXPECT_EQ(std::count(now.begin(), now.end(), 1u), 1) << c.what;
  }
}

// Selecting on a mux clears the other items, {1, 0, 1} to {0, 1, 0}. A mixer changes the
// microphone's value alone, {1, 0, 1} to {1, 1, 1}, so sources that were on stay on.
INSTANTIATE_TEST_SUITE_P(
    Selectors, SelectMicrophoneTest,
    ::testing::Values(
        SelectCase{"mux keeps only the microphone", MIXERCONTROL_CONTROLTYPE_MUX, 1, {1, 0, 0}, {0, 1, 0}},
        SelectCase{"mux with several set", MIXERCONTROL_CONTROLTYPE_MUX, 1, {1, 0, 1}, {0, 1, 0}},
        SelectCase{"mixer adds the microphone", MIXERCONTROL_CONTROLTYPE_MIXER, 1, {1, 0, 1}, {1, 1, 1}},
        SelectCase{"mixer from nothing", MIXERCONTROL_CONTROLTYPE_MIXER, 1, {0, 0, 0}, {0, 1, 0}},
        SelectCase{"mixer clears only the microphone", MIXERCONTROL_CONTROLTYPE_MIXER, 0, {1, 1, 1}, {1, 0, 1}}));

TEST_F(MicrophoneMixerTest, SelectFailsWithoutSelectorOrWhenTheDeviceRefuses) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  ASSERT_TRUE(m_mixer.Open());
  EXPECT_FALSE(m_mixer.SelectMicrophoneInput(1));  // no search yet: no items
  ASSERT_TRUE(m_mixer.FindMicrophoneInput());
  // The new values depend on the current ones, so a failed read has to stop the selection just as
  // a failed write does. A refused write leaves no entry in writes.
  m_system.State().failing = {FakeMixerCall::GetValues};
  EXPECT_FALSE(m_mixer.SelectMicrophoneInput(1));
  m_system.State().failing = {FakeMixerCall::SetValues};
  EXPECT_FALSE(m_mixer.SelectMicrophoneInput(1));
  EXPECT_TRUE(m_system.State().writes.empty());
}

TEST_F(MicrophoneMixerTest, SourceThatDisappearsAfterTheSearch) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX, STANDARD_ITEMS);
  ASSERT_TRUE(m_mixer.Open());
  ASSERT_TRUE(m_mixer.FindMicrophoneLine());
  ASSERT_TRUE(m_mixer.FindMicrophoneInput());
  // The microphone is unplugged: its line, controls and selector item go.
  MixerModel& m = m_system.Model();
  // Items, values and cMultipleItems shrink together to keep the model consistent. This comes
  // before the controls are erased, because remove_if moves elements and the pointer could then
  // refer to another control.
  MixerModelControl* selector = m.FindControl(SELECTOR);
  selector->items.erase(selector->items.begin() + 1);
  selector->values.erase(selector->values.begin() + 1);
  selector->control.cMultipleItems = 2;
  m.controls.erase(std::remove_if(m.controls.begin(), m.controls.end(),
                                  [](const MixerModelControl& c) { return c.lineId == MIC_LINE; }),
                   m.controls.end());
  // The earlier search saw three items and a volume control; the card now has two items and no
  // such control. Both calls have to fail without writing, or item 1, now the CD, would be
  // switched on.
  EXPECT_FALSE(m_mixer.SelectMicrophoneInput(1));
  EXPECT_FALSE(m_mixer.SetMicrophoneVolume());
  EXPECT_TRUE(m_system.State().writes.empty());
  // A new search no longer finds it among two items.
  EXPECT_TRUE(m_mixer.FindMicrophoneInput());
  EXPECT_EQ(m_mixer.SelectorItemCount(), 2u);
  EXPECT_EQ(m_mixer.MicrophoneItem(), 1u);  // kept; now the CD item, still in range
}

// The allowed distance is one grid step plus one for rounding: a limit of 100 gives 43253, which
// is 437 below 43690 and within 655.35 + 1. A limit of 0 has no step to divide by and gives 0.
TEST(TwoThirdsOnGrid, IsTwoThirdsOfFullScaleWithinOneStep) {
  for (uint32_t s : {3u, 7u, 31u, 100u, 255u, 32767u}) {
    EXPECT_NEAR(CMicrophoneMixer::TwoThirdsOnGrid(s), 43690.0, 65535.0 / s + 1) << s;
  }
  EXPECT_EQ(CMicrophoneMixer::TwoThirdsOnGrid(0), 0u);
}

}  // namespace
}  // namespace tv
