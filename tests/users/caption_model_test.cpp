// The caption library's model feeds the score record directly.
#include <gtest/gtest.h>

#include "captions/caption_data.h"
#include "test_support.h"
#include "users/user_list.h"

// Checked at build time, so a change to the model that breaks the concept stops the build here.
static_assert(tv::ScoreFilmSource<tv::CCaptionData>);

TEST(ScoreFilm, FromTheCaptionModel) {
  users_test::TempDir dir;
  tv::CCaptionData captions;  // nothing loaded: key 0, no slots
  tv::CUserList list;
  list.SetUserFolder(dir.Path());
  ASSERT_TRUE(list.AddUser("Ara"));
  ASSERT_TRUE(list.SelectUser("Ara"));
  ASSERT_TRUE(list.PrepareScores(&captions));
  EXPECT_EQ(list.GetScoreRecord().ScoreKeyText, "0000");
  ASSERT_TRUE(list.SaveScores());
  // With no slots the file is just its fixed 45 bytes; each slot would add three.
  EXPECT_EQ(users_test::ReadAll(dir / "000000.usr").size(), 45u);
  EXPECT_EQ(list.GetModeStatistics(tv::SCORE_MODE_PRON, &captions, true).percentage, 0);
  // The cast gives the null pointer its film type.
  EXPECT_FALSE(list.PrepareScores(static_cast<const tv::CCaptionData*>(nullptr)));
}
