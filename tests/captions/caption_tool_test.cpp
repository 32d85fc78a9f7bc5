// talvenor-c42 as a separate program: dump and build round-trip, one model across files,
// and the fatal read error's exit code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "caption_test_util.h"
#include "captions/caption_file.h"

extern char** environ;

namespace tv {
namespace {

using nlohmann::json;
using test::TempDir;

struct RunResult {
  // Stays -1 when the tool could not be started or was ended by a signal, so it matches no real
  // exit code.
  int code = -1;
  std::string out, err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CaptionToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("TALVENOR_BUILD_DIR");
    // A fatal failure here keeps the test body from running, so no test builds a tool path from
    // null or, with an empty folder path, writes to the file system's root.
    ASSERT_NE(build, nullptr);
    m_tool = std::string(build) + "/tools/captions/talvenor-c42";
    ASSERT_FALSE(m_dir.Path().empty());
  }

  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), m_tool);
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn; the null entry ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out = m_dir.File("stdout"), err = m_dir.File("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while the
    // parent sits in waitpid. Each run truncates both files, which is why their text is copied
    // into the result.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult r;
    pid_t pid;
    int rc = posix_spawn(&pid, m_tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }

  std::string WriteJson(const std::string& name, const json& doc) {
    std::string path = m_dir.File(name);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool is started on it.
    std::ofstream(path) << doc.dump(1);
    return path;
  }

  static std::vector<json> Lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  // Takes a copy and drops the path, the one key that must differ when the same model is dumped
  // from two files.
  static json WithoutFile(json doc) {
    doc.erase("file");
    return doc;
  }

  std::string m_tool;
  TempDir m_dir;
};

// The values sit at edges of their types: movieId is 0xFFFF0001, too large for a signed 32-bit
// number, and its upper half is the 0xFFFF expected as scoreKey. 5.1000000000000005 and 1e-300
// come back equal only if times keep full double precision. The last caption ends before it starts
// and has a single text, so neither time order nor a fixed text count may be imposed.
json SampleDocument(int roleMode) {
  return json{
      {"title", "Lighthouse 등대"},
      {"roleMode", roleMode},
      {"roleModeExt", 0},
      {"movieId", 4294901761u},
      {"scoreSlotCount", 3},
      {"scoreSlotBase", -2},
      {"languages", {0, 1}},
      {"captions",
       {{{"role", 1}, {"start", 2.0}, {"end", 4.37}, {"texts", {"Good morning.", "좋은 아침."}}},
        {{"role", 0}, {"start", 5.1000000000000005}, {"end", 8.0}, {"texts", {"Hi.", ""}}},
        {{"role", 1}, {"start", 9.0}, {"end", 1e-300}, {"texts", {"Bye."}}}}},
      {"rolePlays",
       {{{"role", 1}, {"captions", {0, 2}}}, {{"role", 0}, {"captions", {1}}}}},
      {"roleBase", {{{"id", 0}, {"name", "미나"}}, {{"id", 1}, {"name", "Leo"}}}},
      {"scenes", {{{"value1", 0}, {"value2", 2}, {"name", "Storm"}}}},
      {"practice", {2, 0}}};
}

TEST_F(CaptionToolTest, DumpAndBuildRoundTrip) {
  for (int roleMode : {0, 1}) {
    SCOPED_TRACE(roleMode);
    json doc = SampleDocument(roleMode);
    std::string c42 = m_dir.File("film.c42");
    RunResult build = Run({"build", WriteJson("film.json", doc), "-o", c42});
    ASSERT_EQ(build.code, 0) << build.err;
    RunResult dump = Run({"dump", c42});
    ASSERT_EQ(dump.code, 0) << dump.err;
    std::vector<json> lines = Lines(dump.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], c42);
    EXPECT_EQ(lines[0]["scoreKey"], 0xFFFF);
    if (roleMode == 1) {
      // The role base comes from the units: its ids are the role numbers.
      doc["roleBase"][0]["id"] = 0;
      doc["roleBase"][1]["id"] = 1;
    }
    // The sample has no scoreKey but dump prints one, so it is added before the whole documents
    // are compared.
    doc["scoreKey"] = 0xFFFF;
    EXPECT_EQ(WithoutFile(lines[0]), doc);

    // What dump printed builds the same model again.
    std::string again = m_dir.File("again.c42");
    // The dumped line still carries file and scoreKey, so build has to accept both keys for this
    // step to pass.
    ASSERT_EQ(Run({"build", WriteJson("dumped.json", lines[0]), "-o", again}).code, 0);
    std::vector<json> second = Lines(Run({"dump", again}).out);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(WithoutFile(second[0]), WithoutFile(lines[0]));
  }
}

TEST_F(CaptionToolTest, OneModelAcrossFiles) {
  // Three times in one caption leave the time flag on End for the next file.
  std::string odd = test::Stream()
                        .Tag(FU_BEGIN_TITLE_UNIT).Str("Part 1").Tag(FU_END_TITLE_UNIT)
                        .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Time(2).Time(3).Tag(FU_END_CAPTION_UNIT)
                        .Get();
  std::ofstream(m_dir.File("odd.c42"), std::ios::binary) << odd;
  CaptionFileContent next;
  next.Captions = {{-1, 5.0, 6.0, {"x"}}};
  ASSERT_TRUE(WriteCaptionFile(m_dir.File("next.c42"), next));

  RunResult r = Run({"dump", m_dir.File("odd.c42"), m_dir.File("missing.c42"), m_dir.File("next.c42")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  // Start took 1, End took 2, and the third time went to Start again, replacing 1 with 3.
  EXPECT_EQ(lines[0]["captions"][0]["start"], 3.0);
  EXPECT_EQ(WithoutFile(lines[1]), WithoutFile(lines[0]));  // unopenable: unchanged
  EXPECT_EQ(lines[2]["title"], "Part 1");                   // no title in the next file
  // With the flag still on End, 5.0 went to End and 6.0 to Start, the reverse of what was written.
  EXPECT_EQ(lines[2]["captions"][0]["start"], 6.0);
  EXPECT_EQ(lines[2]["captions"][0]["end"], 5.0);
}

TEST_F(CaptionToolTest, ReadErrorEndsWithExitCodeOne) {
  CaptionFileContent good;
  good.Title = "Good";
  ASSERT_TRUE(WriteCaptionFile(m_dir.File("good.c42"), good));
  // On Linux this path opens, but reading at offset 0 fails because nothing is mapped there,
  // unlike the missing file above, which is skipped over. The good file after it would add a
  // second line if the run went on.
  RunResult r = Run({"dump", m_dir.File("good.c42"), "/proc/self/mem", m_dir.File("good.c42")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("캡션 파일을 읽을 수 없습니다."), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 1u);  // the run ended at the failing file
}

TEST_F(CaptionToolTest, BuildRejectsBadSources) {
  // 4294967296 is one more than an unsigned 32-bit number can hold. The raw strings leave the
  // backslash escapes for the JSON parser to decode.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"NotJson", "{\"title\": "},
      {"WrongType", R"({"captions": [{"start": "soon"}]})"},
      {"OutOfRange", R"({"movieId": 4294967296})"},
      {"NotCp949", R"({"title": "\u00e9\u0100"})"},
      {"NotAnObject", "[1, 2]"},
  };
  for (const Case& c : cases) {
    std::string src = m_dir.File("bad.json");
    std::ofstream(src) << c.text;
    std::string out = m_dir.File("bad.c42");
    RunResult r = Run({"build", src, "-o", out});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_FALSE(r.err.empty()) << c.name;
    // A refused build must leave no output behind; as the cases share one output path, a file left
    // by one would fail the later ones too.
    EXPECT_NE(::access(out.c_str(), F_OK), 0) << c.name;
  }
  // Code 2 stands for a command line the tool cannot use, here a build without -o and an unknown
  // command, while 1 stands for a bad source.
  EXPECT_EQ(Run({"build", "x.json"}).code, 2);
  EXPECT_EQ(Run({"frobnicate"}).code, 2);
}

}  // namespace
}  // namespace tv
