// talvenor-speech on the command line: a bad caption index is refused before anything is
// opened, with a message and exit code 2; a good one listens.

#include "board/grammar.h"
#include "test_audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tv::board {
namespace {

// The code of -1 stands for a run with no exit status: popen failed or a signal ended the tool. It
// matches neither the 0 nor the 2 that the tests expect.
struct ToolRun {
  int code = -1;
  std::string output;
};

// The line goes through the shell, so the two settings hold for this one command only, and args
// are split and unquoted there: the index '' arrives as an empty argument. Error output is merged
// into r.output because the tests search it for messages.
ToolRun Tool(const std::string& args) {
  std::string cmd = std::string("TALVENOR_SPEECH_INPUT=null TALVENOR_SPEECH_OUTPUT=null ") +
                    TALVENOR_SPEECH_TOOL + " " + args + " 2>&1";
  ToolRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  // The pipe is read to its end first; closing earlier could break off a tool that is still
  // writing.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(SpeechTool, ListenRefusesABadIndex) {
  std::string grammar = test::TempDir() + "/tool.grm";
  ASSERT_TRUE(SaveGrammarFile(grammar, {"hello there", "good night"}, nullptr));
  // 1x has a valid start and a bad end. 4294967296 is 2^32, which would wrap to caption 0 if cut
  // to 32 bits. Index 2 is the first one past a grammar of two sentences.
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

TEST(SpeechTool, WorkFilesStayInAPrivateFolderThatIsRemoved) {
  std::string tmp = test::TempDir() + "/tool-tmp";
  std::filesystem::remove_all(tmp);
  std::filesystem::create_directories(tmp);
  std::string grammar = test::TempDir() + "/tool2.grm";
  ASSERT_TRUE(SaveGrammarFile(grammar, {"where are you going tonight"}, nullptr));
  std::string wav = test::WriteWav("tool-learner.wav", test::Spoken("where are you going tonight"));
  std::string victim = test::TempDir() + "/tool-victim";
  for (const char* cmd : {"say", "listen"}) {
    SCOPED_TRACE(cmd);
    std::ofstream(victim, std::ios::trunc) << "mine";
    // The child keeps its process number through execl, so it can plant links under the very
    // number the tool will run with, and the parent finds the same names through pid.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Links at the names an old tool would have used in /tmp for this very process.
      for (const char* what : {"-asr.pcm", "-tts.pcm", ".grm"}) {
        std::string link = "/tmp/talvenor-speech-" + std::to_string(getpid()) + what;
        ::unlink(link.c_str());
        // _exit leaves at once, so the child never goes on running the tests. 126 tells a failed
        // link from 127, a failed execl.
        if (::symlink(victim.c_str(), link.c_str()) != 0) _exit(126);
      }
      setenv("TMPDIR", tmp.c_str(), 1);
      setenv("TALVENOR_SPEECH_INPUT", "null", 1);
      setenv("TALVENOR_SPEECH_OUTPUT", "null", 1);
      setenv("TALVENOR_SPEECH_REALTIME", "0", 1);
      if (std::string(cmd) == "say") execl(TALVENOR_SPEECH_TOOL, "talvenor-speech", "say", "Hello there", nullptr);
      else execl(TALVENOR_SPEECH_TOOL, "talvenor-speech", "listen", grammar.c_str(), "0", wav.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* what : {"-asr.pcm", "-tts.pcm", ".grm"}) {
      std::string link = "/tmp/talvenor-speech-" + std::to_string(pid) + what;
      std::error_code ec;
      // is_symlink looks at the link itself, not its target, so a link that was deleted or
      // replaced by a plain file fails here.
      EXPECT_TRUE(std::filesystem::is_symlink(link, ec)) << link << " was touched";
      ::unlink(link.c_str());
    }
    std::string got;
    std::getline(std::ifstream(victim), got);
    // Writing through a link would have changed this text, even with the link still in place.
    EXPECT_EQ(got, "mine");
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the temporary folder is left behind";
  }
}

}  // namespace
}  // namespace tv::board
