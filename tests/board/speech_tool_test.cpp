// talvenor-speech on the command line: a bad caption index is refused before anything is
// opened, with a message and exit code 2; a good one listens.

#include "board/grammar.h"
#include "test_audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace tv::board {
namespace {

struct ToolRun {
  int code = -1;
  std::string output;
};

ToolRun Tool(const std::string& args) {
  std::string cmd = std::string("TALVENOR_SPEECH_INPUT=null TALVENOR_SPEECH_OUTPUT=null ") +
                    TALVENOR_SPEECH_TOOL + " " + args + " 2>&1";
  ToolRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(SpeechTool, ListenRefusesABadIndex) {
  std::string grammar = test::TempDir() + "/tool.grm";
  ASSERT_TRUE(SaveGrammarFile(grammar, {"hello there", "good night"}, nullptr));
  struct Case {
    const char* index;
    const char* says;
  } cases[] = {
      {"abc", "caption number"}, {"1x", "caption number"}, {"-1", "caption number"},
      {"''", "caption number"},  {"4294967296", "caption number"},
      {"2", "beyond the grammar, which has 2"}, {"99", "beyond the grammar"},
  };
  for (const auto& c : cases) {
    ToolRun r = Tool("listen " + grammar + " " + c.index);
    EXPECT_EQ(r.code, 2) << c.index << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.index << ": " << r.output;
    EXPECT_EQ(r.output.find("Initialize"), std::string::npos) << c.index << ": nothing is started";
  }
  // A caption of the grammar listens (the null input ends at once: a no-match).
  ToolRun good = Tool("listen " + grammar + " 1");
  EXPECT_EQ(good.code, 0) << good.output;
  EXPECT_NE(good.output.find("ActivateStartSentence 1"), std::string::npos) << good.output;
  EXPECT_NE(good.output.find("WM_SPEECH_NOMATCH"), std::string::npos) << good.output;
}

}  // namespace
}  // namespace tv::board
