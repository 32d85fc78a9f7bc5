// The screen table against the contract every skin's button.ini is written to: a
// rectangle's place in the file says which control it belongs to, so a changed order,
// kind or reported id moves or breaks a control on every skin.
#include <gtest/gtest.h>

#include <vector>

#include "screen_contract.h"
#include "skin/screen_table.h"

namespace {

TEST(ScreenTable, IsTheContractOfButtonIni) {
  const auto table = tv::SkinScreenTable();
  const auto& contract = skintest::ScreenContract();
  ASSERT_EQ(table.size(), contract.size());
  for (size_t s = 0; s < contract.size(); ++s) {
    const tv::SkinScreenEntry& got = table[s];
    const skintest::ContractScreen& want = contract[s];
    SCOPED_TRACE(want.folder);
    EXPECT_EQ(got.code, want.code) << "screens in loading order";
    EXPECT_EQ(got.folder, want.folder);
    EXPECT_EQ(std::vector<int>(got.placedWindows.begin(), got.placedWindows.end()),
              want.placedWindows);
    ASSERT_EQ(got.controls.size(), want.controls.size());
    for (size_t i = 0; i < want.controls.size(); ++i) {
      EXPECT_EQ(got.controls[i].id, want.controls[i].id) << "control " << i;
      EXPECT_EQ(char(got.controls[i].kind), want.controls[i].kind) << want.controls[i].id;
      EXPECT_EQ(got.controls[i].boundId, want.controls[i].Bound()) << want.controls[i].id;
    }
    EXPECT_EQ(got.RectCount(), 1 + want.placedWindows.size() + want.controls.size());
    EXPECT_EQ(tv::FindSkinScreen(want.code), &got);
  }
  EXPECT_EQ(tv::FindSkinScreen(41), nullptr);
}

}  // namespace
