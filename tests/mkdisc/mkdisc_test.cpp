// talvenor-mkdisc as a teacher runs it: subtitles and lists in, a disc folder out that
// the player's own path builders and caption reader find, talvenor-c42 shows and whose
// grammar matches; two parts with --split; an ISO image; and bad input files refused
// with a clear report, an exit code and nothing written. Films are made with ffmpeg.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "board/grammar.h"
#include "captions/caption_data.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One finished command. `code` stays -1 when the shell cannot be started and is set to -1 when it
// does not exit normally, so a crash cannot pass for an exit code a test expects.
struct RunResult {
  int code = -1;
  std::string output;  // standard output and error
};

// Wraps a word in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens the string again: it's becomes 'it'\''s'. Spaces, $ and Korean text pass through
// unchanged.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command through the shell with its arguments quoted one by one and its two output streams
// merged. The pipe is read to its end before pclose, so a tool with much to print does not block
// on a full pipe, and pclose then yields the wait status that holds the exit code.
RunResult Exec(const std::vector<std::string>& argv) {
  std::string cmd;
  for (const std::string& a : argv) cmd += Quote(a) + " ";
  cmd += "2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Needs TALVENOR_BUILD_DIR in the environment, since a std::string cannot be built from the null
// pointer getenv gives for an unset name. `rel` begins with its own slash.
std::string Tool(const char* rel) { return std::string(std::getenv("TALVENOR_BUILD_DIR")) + rel; }
const std::string& MkDisc() {
  static const std::string path = Tool("/tools/mkdisc/talvenor-mkdisc");
  return path;
}

// Binary mode keeps the bytes as they are, zero bytes included, which the checks at fixed offsets
// in the track and the ISO image need. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are on file before a tool is started to read them.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Six lines of a short film; cue 5 has no Korean partner and the Korean file has one
// cue that overlaps nothing.
const char* const ENGLISH_SRT =
    "1\n00:00:00,300 --> 00:00:01,200\nGood morning, <i>Leo</i>.\n\n"
    "2\n00:00:01,400 --> 00:00:02,300\nI don\xE2\x80\x99t know\nwhat you mean.\n\n"
    "3\n00:00:02,500 --> 00:00:03,300\nThe storm is coming.\n\n"
    "4\n00:00:03,600 --> 00:00:04,400\nClose the window, please.\n\n"
    "5\n00:00:04,600 --> 00:00:05,200\nThank you.\n\n"
    "6\n00:00:05,300 --> 00:00:05,800\nGood night.\n";
// Seven cues, numbered by position: the block with the identifier c3 is the fourth, and the NOTE
// block is not counted. Cues 2 and 3 (1.45 to 1.9 and 1.95 to 2.25) both lie inside English cue 2
// (1.4 to 2.3). The last one starts at 6.5, after the English has ended at 5.8.
const char* const KOREAN_VTT =
    "WEBVTT\n\n"
    "00:00.250 --> 00:01.250\n좋은 아침이야, 레오.\n\n"
    "00:01.450 --> 00:01.900\n무슨 말인지\n\n"
    "00:01.950 --> 00:02.250\n모르겠어.\n\n"
    "c3\n00:02.450 --> 00:03.350 align:start\n폭풍이 오고 있어.\n\n"
    "NOTE a translator's note\n\n"
    "00:03.550 --> 00:04.450\n창문 좀 닫아 줘.\n\n"
    "00:05.250 --> 00:05.850\n잘 자.\n\n"
    "00:06.500 --> 00:06.900\n남는 자막\n";
// A cue or a range of cues, a tab, then the name. Cue 5 is left out on purpose of the checks: its
// caption must come out with role -1.
const char* const SPEAKERS = "# cue<TAB>character\n1\tMina\n2-3\tLeo\n4\tMina\n6\t선장\n";

// Making the film is slow, so the suite makes it once and the tests share it. What a test may
// change, its subtitles, lists and disc, lives in a work folder named after that test.
class MkDiscTest : public ::testing::Test {
 protected:
  // Runs before the first test. s_dir must be set before the command is put together, because
  // Film() reads it. The outcome is only stored here; SetUp asserts it, so a failed ffmpeg run
  // fails the tests with ffmpeg's own output.
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    const RunResult r = Exec({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=s=320x180:r=25:d=6", "-f", "lavfi", "-i", "sine=f=440:d=6", "-shortest",
                        Film()});
    s_filmMade = r.code == 0;
    s_filmLog = r.output;
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  // Writes fresh copies of the standard inputs, so a test can overwrite en.srt or speakers.txt
  // without touching another test. The disc folder is not made here: its absence is what
  // ExpectNothingWritten looks for.
  void SetUp() override {
    ASSERT_TRUE(s_filmMade) << s_filmLog;
    m_work = *s_dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_work);
    Write(In("en.srt"), ENGLISH_SRT);
    Write(In("ko.vtt"), KOREAN_VTT);
    Write(In("speakers.txt"), SPEAKERS);
  }

  static std::string Film() { return *s_dir / "film.mkv"; }
  std::string In(const std::string& name) const { return m_work + "/" + name; }
  std::string Disc() const { return In("disc"); }
  // Tests change this list by position: index 2 is the film's path and index 8 the disc folder.
  // New options belong at the end, or those tests would overwrite the wrong argument.
  std::vector<std::string> Args(const std::string& english = "en.srt", const std::string& korean = "ko.vtt") const {
    return {MkDisc(), "--film", Film(), "--english", In(english), "--korean", In(korean), "-o", Disc(),
            "--title", "Storm Night"};
  }
  // Reads a caption file back through the separate talvenor-c42 tool. Parsing runs with exceptions
  // off, so unreadable output gives a discarded value instead of a throw. The check is an EXPECT
  // because an ASSERT cannot be used in a function that returns a value.
  static json Dump(const std::string& file) {
    const RunResult r = Exec({Tool("/tools/captions/talvenor-c42"), "dump", file});
    EXPECT_EQ(r.code, 0) << r.output;
    return json::parse(r.output, nullptr, false);
  }
  // Nothing is left under the disc's name, nor a half-made folder beside it.
  void ExpectNothingWritten() const {
    // A test that made a disc earlier must remove it before calling this, as the check cannot tell
    // an old disc from one just written.
    EXPECT_FALSE(fs::exists(Disc()));
    for (const auto& e : fs::directory_iterator(m_work))
      EXPECT_EQ(e.path().filename().string().find("partial"), std::string::npos) << e.path();
  }

  static TempDir* s_dir;
  static bool s_filmMade;
  static std::string s_filmLog;
  std::string m_work;
};

TempDir* MkDiscTest::s_dir = nullptr;
bool MkDiscTest::s_filmMade = false;
std::string MkDiscTest::s_filmLog;

TEST_F(MkDiscTest, SubtitlesBecomeCaptionsWithRolesGrammarAndAReportOfUnpairedCues) {
  // The practice order is that of the file, not of the film: cue 4, then the range 1-2, becomes
  // the zero-based caption indices 3, 0, 1 checked at the end.
  Write(In("practice.txt"), "# offered for practice\n4\n1-2\n");
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"--speakers", In("speakers.txt"), "--practice", In("practice.txt"), "--score-key", "0x1234"});
  const RunResult r = Exec(args);
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("en.srt:19: English cue 5 (00:00:04.600 --> 00:00:05.200) \"Thank you.\" overlaps no Korean cue"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("ko.vtt:24: Korean cue 7 (00:00:06.500 --> 00:00:06.900) \"남는 자막\" overlaps no English cue"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("converting the film, part 1:"), std::string::npos) << r.output;
  // Character names reach the terminal as UTF-8, not as the caption file's CP949.
  EXPECT_NE(r.output.find("characters: Mina (2), Leo (2), 선장 (1)"), std::string::npos) << r.output;

  const json d = Dump(Disc() + "/Ext/capt01.c42");
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["title"], "Storm Night");
  // The score key fills the upper 16 bits and the part number the lower 16: 0x1234 and part 1 give
  // 0x12340001.
  EXPECT_EQ(d["movieId"], 0x12340001u);
  EXPECT_EQ(d["scoreSlotCount"], 6);
  EXPECT_EQ(d["scoreSlotBase"], 0);
  struct Expected {
    double start, end;
    const char* english;
    const char* korean;
    int role;
  };
  // Markup gone, lines joined, the typographic apostrophe plain, two Korean cues that
  // overlap one English cue joined; Mina 0, Leo 1, 선장 2 in order of their first line.
  const Expected expected[] = {
      {0.3, 1.2, "Good morning, Leo.", "좋은 아침이야, 레오.", 0},
      {1.4, 2.3, "I don't know what you mean.", "무슨 말인지 모르겠어.", 1},
      {2.5, 3.3, "The storm is coming.", "폭풍이 오고 있어.", 1},
      {3.6, 4.4, "Close the window, please.", "창문 좀 닫아 줘.", 0},
      {4.6, 5.2, "Thank you.", "", -1},
      {5.3, 5.8, "Good night.", "잘 자.", 2},
  };
  // An ASSERT, because the loop below indexes both lists up to the same count.
  ASSERT_EQ(d["captions"].size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("caption " + std::to_string(i));
    const json& c = d["captions"][i];
    EXPECT_DOUBLE_EQ(c["start"].get<double>(), expected[i].start);
    EXPECT_DOUBLE_EQ(c["end"].get<double>(), expected[i].end);
    EXPECT_EQ(c["texts"], json::array({expected[i].english, expected[i].korean}));
    EXPECT_EQ(c["role"], expected[i].role);
  }
  EXPECT_EQ(d["roleBase"], json::parse(R"([{"id":0,"name":"Mina"},{"id":1,"name":"Leo"},{"id":2,"name":"선장"}])"));
  EXPECT_EQ(d["practice"], json::parse("[3, 0, 1]"));

  std::vector<std::string> sentences;
  std::string error;
  ASSERT_TRUE(tv::board::LoadGrammarFile(Disc() + "/Ext/cap01.grm", &sentences, &error)) << error;
  ASSERT_EQ(sentences.size(), std::size(expected));
  // Pins the sentence form with a literal: lower case, no full stop, apostrophe kept. The loop
  // below compares with NormalizeSentence itself and so would not notice a change in that
  // function.
  EXPECT_EQ(sentences[1], "i don't know what you mean");
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(sentences[i], tv::board::NormalizeSentence(expected[i].english));
}

TEST_F(MkDiscTest, ThePlayerFindsTheDiscOnAMappedDriveLetter) {
  ASSERT_EQ(Exec(Args()).code, 0);
  // Readable by every learner of the machine, not only by the teacher who made it.
  EXPECT_NE(fs::status(Disc()).permissions() & fs::perms::others_exec, fs::perms::none);
  // The player's Windows paths through a letter mapped to the folder, as the installer maps it.
  ::setenv("TALVENOR_REGISTRY_DIR", In("registry").c_str(), 1);
  ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
  {
    tv::RegKey key;
    ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY), tv::REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("E", Disc()), tv::REG_ERROR_SUCCESS);
  }
  EXPECT_EQ(tv::GetDriveTypeOf("E:"), tv::DRIVE_CDROM);
  // The folder on disk is Ext, while this path says ext. Both spellings must resolve, and the
  // equivalence check below proves that they lead to the same file and not to two copies.
  const std::string marker = tv::ResolvePath("E:\\ext\\cap01.grm");
  ASSERT_FALSE(marker.empty());
  EXPECT_TRUE(fs::is_regular_file(marker)) << marker;
  const std::string grammar = tv::ResolvePath("E:\\Ext\\cap01.grm");
  EXPECT_TRUE(fs::equivalent(marker, grammar));
  const std::string track = tv::ResolvePath("E:\\MPEGAV\\MUSIC01.dat");
  ASSERT_TRUE(fs::is_regular_file(track)) << track;
  // A RIFF file starts with its tag, then four bytes of size, then the form type. The size in
  // bytes 4 to 7 depends on the film, so the checks step over it.
  const std::string head = ReadAll(track).substr(0, 12);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(8, 4), "CDXA");
  // The track decodes as a Video CD's picture, the whole film long.
  const RunResult probe = Exec({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height:format=duration",
                          "-of", "default=noprint_wrappers=1", track});
  ASSERT_EQ(probe.code, 0) << probe.output;
  // The source film is 320x180, so this size shows that the picture was converted and not just
  // copied.
  EXPECT_NE(probe.output.find("codec_name=mpeg1video\nwidth=352\nheight=240"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("codec_name=mp2"), std::string::npos) << probe.output;
  // The 9 is the length of "duration=", so atof starts at the first digit.
  const double duration = std::atof(probe.output.substr(probe.output.find("duration=") + 9).c_str());
  EXPECT_NEAR(duration, 6.0, 0.3);

  tv::CCaptionData data;
  data.Load("E:\\Ext\\capt01.c42");
  ASSERT_EQ(data.GetCaptionCount(), 6);
  // Text 0 of a caption is the English and text 1 the Korean. The player's reader hands out CP949
  // bytes, so they are converted before the comparison with this UTF-8 source.
  EXPECT_EQ(tv::Cp949ToUtf8(data.GetCaptionText(0, 1)), "좋은 아침이야, 레오.");
  EXPECT_FALSE(fs::exists(Disc() + "/Ext/capt02.c42"));
  ::unsetenv("TALVENOR_REGISTRY_DIR");
}

// The grammar as the player's speech engine uses it: a cue spoken by espeak-ng is
// heard as that cue's sentence, and not as another cue's.
TEST_F(MkDiscTest, TheGrammarRecognisesACueSpokenByEspeak) {
  ASSERT_EQ(Exec(Args()).code, 0);
  const std::string speech = Tool("/tools/speech/talvenor-speech");
  // Leaves the test here, before the environment variables are set, so a skipped run has nothing
  // to undo.
  if (!fs::exists(speech)) GTEST_SKIP() << "talvenor-speech is not built";
  ::setenv("TALVENOR_REGISTRY_DIR", In("registry").c_str(), 1);
  ::setenv("TALVENOR_SPEECH_INPUT", "null", 1);
  ::setenv("TALVENOR_SPEECH_OUTPUT", "null", 1);
  ::setenv("TALVENOR_SPEECH_REALTIME", "0", 1);
  struct Case {
    const char* said;
    int cue;  // grammar index listened for
    bool heard;
  };
  // Two sentences are heard at their own index, then each is played while another cue is listened
  // for. Indices count from 0: cue 2 of the subtitles is index 1.
  const Case cases[] = {
      {"I don't know what you mean.", 1, true},
      {"The storm is coming.", 2, true},
      {"The storm is coming.", 1, false},
      {"I don't know what you mean.", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.said) + " for cue index " + std::to_string(c.cue));
    ASSERT_EQ(Exec({"espeak-ng", "-v", "en-us", "-w", In("said.wav"), c.said}).code, 0);
    const RunResult r = Exec({speech, "listen", Disc() + "/Ext/cap01.grm", std::to_string(c.cue), In("said.wav")});
    // The score follows the marker, which is 17 characters long with its space. With no marker the
    // score counts as 0, which is a right result for the cases that must not be heard and a
    // failure for the others.
    const size_t at = r.output.find("WM_SPEECH_RESULT ");
    // A raw score of 3000 passes role-play at the easiest study level.
    const int raw = at == std::string::npos ? 0 : std::atoi(r.output.c_str() + at + 17);
    if (c.heard) {
      EXPECT_GE(raw, 3000) << r.output;
      EXPECT_NE(r.output.find("\"" + tv::board::NormalizeSentence(c.said) + "\""), std::string::npos) << r.output;
    } else {
      EXPECT_LT(raw, 3000) << r.output;
    }
  }
  // The variables belong to the whole test process and pass to the commands it starts, so left in
  // place they would reach the tests that run later.
  for (const char* name : {"TALVENOR_REGISTRY_DIR", "TALVENOR_SPEECH_INPUT", "TALVENOR_SPEECH_OUTPUT",
                           "TALVENOR_SPEECH_REALTIME"})
    ::unsetenv(name);
}

TEST_F(MkDiscTest, SplitMakesTwoPartsSharingOneScoreFile) {
  std::vector<std::string> args = Args();
  args[8] = Disc() + "/";  // the folder named with a trailing slash
  // 3.5 lies in the gap between cue 3, which ends at 3.3, and cue 4, which starts at 3.6. Cue 4
  // therefore starts 0.1 seconds into part 2.
  args.insert(args.end(), {"--split", "3.5", "--speakers", In("speakers.txt")});
  const RunResult r = Exec(args);
  ASSERT_EQ(r.code, 0) << r.output;
  const json one = Dump(Disc() + "/Ext/capt01.c42"), two = Dump(Disc() + "/Ext/capt02.c42");
  ASSERT_EQ(one["captions"].size(), 3u);
  ASSERT_EQ(two["captions"].size(), 3u);
  EXPECT_EQ(one["title"], "Storm Night - Part 1");
  EXPECT_EQ(two["title"], "Storm Night - Part 2");
  // The second part's times count from its own film's start.
  EXPECT_NEAR(two["captions"][0]["start"].get<double>(), 0.1, 1e-9);
  EXPECT_EQ(two["captions"][0]["texts"][0], "Close the window, please.");
  EXPECT_EQ(one["scoreKey"], two["scoreKey"]);
  EXPECT_EQ(one["movieId"].get<uint32_t>() & 0xFFFF, 1u);
  EXPECT_EQ(two["movieId"].get<uint32_t>() & 0xFFFF, 2u);
  // Both parts give the total for the whole film, and the base says where a part's own slots
  // begin: part 1 holds slots 0 to 2 and part 2 slots 3 to 5.
  EXPECT_EQ(one["scoreSlotCount"], 6);
  EXPECT_EQ(two["scoreSlotCount"], 6);
  EXPECT_EQ(two["scoreSlotBase"], 3);
  // Each part lists only its own characters: Mina and 선장 speak in part 2.
  EXPECT_EQ(two["roleBase"], json::parse(R"([{"id":0,"name":"Mina"},{"id":1,"name":"선장"}])"));
  // The last caption is spoken by 선장, who is role 2 when the film is in one part. Roles are
  // numbered anew in each part, and Leo has no line here, so the number is 1.
  EXPECT_EQ(two["captions"][2]["role"], 1);
  for (int part : {1, 2}) {
    std::vector<std::string> sentences;
    std::string error;
    ASSERT_TRUE(tv::board::LoadGrammarFile(Disc() + "/Ext/cap0" + std::to_string(part) + ".grm", &sentences, &error));
    EXPECT_EQ(sentences.size(), 3u);
    const RunResult probe = Exec({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
                            Disc() + "/MPEGAV/MUSIC0" + std::to_string(part) + ".dat"});
    // The six-second film cut at 3.5 leaves 2.5 seconds for part 2. The tolerance allows for a cut
    // that does not fall exactly on the time asked for.
    EXPECT_NEAR(std::atof(probe.output.c_str()), part == 1 ? 3.5 : 2.5, 0.3) << probe.output;
  }

  // A split inside a cue is refused.
  fs::remove_all(Disc());
  // Starts from a fresh list, so that the earlier --split is not given a second time. The new
  // time, 0:03, falls inside cue 3, which runs from 2.5 to 3.3.
  args = Args();
  args.insert(args.end(), {"--split", "0:03"});
  const RunResult inside = Exec(args);
  EXPECT_EQ(inside.code, 3);
  EXPECT_NE(inside.output.find("English cue 3 (00:00:02.500 --> 00:00:03.300) runs across the split at 00:00:03.000"),
            std::string::npos)
      << inside.output;
  ExpectNothingWritten();
}

TEST_F(MkDiscTest, IsoImageHoldsTheDisc) {
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"--iso", In("disc.iso")});
  const RunResult r = Exec(args);
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string iso = ReadAll(In("disc.iso"));
  ASSERT_GT(iso.size(), 32774u);
  // In ISO 9660 the first volume descriptor is in sector 16, at byte 16 * 2048 = 32768. Its type
  // takes one byte, then comes CD001; the volume name is 40 bytes in, at 32808. The title's space
  // must have become an underscore there.
  EXPECT_EQ(iso.substr(32769, 5), "CD001");
  EXPECT_EQ(iso.substr(32808, 11), "STORM_NIGHT");
  const RunResult list = Exec({"xorriso", "-indev", In("disc.iso"), "-find", "/", "-type", "f"});
  for (const char* file : {"'/Ext/capt01.c42'", "'/Ext/cap01.grm'", "'/MPEGAV/MUSIC01.dat'"})
    EXPECT_NE(list.output.find(file), std::string::npos) << list.output;
  // Without xorriso nothing is converted first only to fail at the end.
  fs::remove_all(Disc());
  // A search path holding nothing but ffmpeg and ffprobe hides xorriso even where it is installed.
  // The shell finds env through the normal path, before the new one applies.
  fs::create_directories(In("bin"));
  fs::create_symlink("/usr/bin/ffmpeg", In("bin/ffmpeg"));
  fs::create_symlink("/usr/bin/ffprobe", In("bin/ffprobe"));
  std::vector<std::string> noXorriso = {"env", "PATH=" + In("bin")};
  noXorriso.insert(noXorriso.end(), args.begin(), args.end());
  // The image's path is the last argument because --iso was added at the end. A new name is
  // needed: disc.iso exists by now, and that alone would be a reason to refuse.
  noXorriso.back() = In("other.iso");
  const RunResult missing = Exec(noXorriso);
  EXPECT_EQ(missing.code, 2) << missing.output;
  EXPECT_NE(missing.output.find("--iso needs xorriso (Debian package xorriso)"), std::string::npos) << missing.output;
  ExpectNothingWritten();
  // An image already there is kept unless --force.
  fs::remove_all(Disc());
  // The disc folder is gone but disc.iso remains from the first run, so the image alone can cause
  // this refusal. Its bytes are compared afterwards to show it was left as it was.
  const RunResult again = Exec(args);
  EXPECT_EQ(again.code, 2) << again.output;
  EXPECT_NE(again.output.find("disc.iso exists; give --force to replace it"), std::string::npos) << again.output;
  EXPECT_EQ(ReadAll(In("disc.iso")), iso);
}

// Files a teacher may bring: each is refused with the file, the line and what is
// wrong, or read with a note, and a refused one writes nothing.
TEST_F(MkDiscTest, BadSubtitleFilesAreReportedAndWriteNothing) {
  std::string cp949;
  ASSERT_TRUE(tv::Utf8ToCp949("1\n00:00:00,300 --> 00:00:01,200\n좋은 아침.\n", &cp949));
  struct Case {
    const char* name;
    bool korean;       // the file given as --korean (otherwise --english)
    // A std::string and not a pointer, because the UTF-16 case holds zero bytes and is built with
    // its length, 6. Empty means that the case tests a list file and uses the standard subtitles.
    std::string bytes;
    // An entry that starts with @ names a list in the work folder: @speakers-bad becomes the path
    // of speakers-bad.txt.
    std::vector<std::string> extra;
    int code;
    // A part of the output that must appear. Lines and columns count from 1: in "Caf" followed by
    // 0xE9, the bad byte is at column 4.
    const char* message;
  };
  const Case cases[] = {
      {"overlap", false, "1\n00:00:01,000 --> 00:00:03,000\nOne.\n\n2\n00:00:02,500 --> 00:00:04,000\nTwo.\n", {}, 3,
       "bad.srt:6: cue 2 (00:00:02.500 --> 00:00:04.000) overlaps cue 1 (00:00:01.000 --> 00:00:03.000, line 2)"},
      {"empty cue", false, "1\n00:00:01,000 --> 00:00:02,000\nOne.\n\n2\n00:00:02,500 --> 00:00:04,000\n\n", {}, 3,
       "bad.srt:6: cue 2 (00:00:02.500 --> 00:00:04.000) has no text"},
      {"markup only", false, "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n", {}, 3,
       "bad.srt:2: cue 1 (00:00:01.000 --> 00:00:02.000) has no text"},
      {"Latin-1", false, "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9 au lait.\n", {}, 3,
       "bad.srt:3: byte 0xE9 at column 4 is not UTF-8"},
      {"UTF-16", false, std::string("\xFF\xFE" "1\0\n\0", 6), {}, 3, "bad.srt: the file is UTF-16; save it as UTF-8"},
      {"bad time", false, "1\n00:00:01.000 -> 00:00:02,000\nOne.\n", {}, 3, "bad.srt:2: cue 1 has no time line"},
      {"bad time digits", false, "1\n00:00:61,000 --> 00:01:02,000\nOne.\n", {}, 3,
       "bad.srt:2: cue 1: cannot read the times \"00:00:61,000 --> 00:01:02,000\""},
      {"backwards", false, "1\n00:00:02,000 --> 00:00:01,000\nOne.\n", {}, 3,
       "bad.srt:2: cue 1 ends before it starts"},
      {"blank line inside", false, "1\n00:00:01,000 --> 00:00:02,000\nOne.\n\nstill one.\n", {}, 3,
       "bad.srt:5: expected a cue number or a time line"},
      {"no cues", false, "\n\n", {}, 3, "bad.srt: no cues found"},
      {"English not CP949", false, "1\n00:00:00,300 --> 00:00:01,200\nNa\xC3\xAFve.\n", {}, 3,
       "English cue 1: the English text holds \"\xC3\xAF\", which code page 949 cannot hold"},
      {"Korean not CP949", true, "1\n00:00:00,300 --> 00:00:01,200\n\xE0\xB8\xAA\xE0\xB8\xA7\n", {}, 3,
       "English cue 1: the Korean text holds \"\xE0\xB8\xAA\", which code page 949 cannot hold"},
      {"Korean CP949 file", true, cp949, {}, 3, "(a Korean file in CP949/EUC-KR can be read with --korean-cp949)"},
      {"WebVTT without header", true, "00:00.300 --> 00:01.200\n좋은 아침.\n", {}, 3,
       "bad.vtt:1: a WebVTT file must begin with the line WEBVTT"},
      {"bad speakers", false, "", {"--speakers", "@speakers-bad"}, 3, "speakers-bad.txt:2: expected \"CUE<TAB>NAME\""},
      {"unknown cue", false, "", {"--speakers", "@speakers-far"}, 3,
       "speakers-far.txt:1: the English subtitles have no cue 9"},
      {"practice twice", false, "", {"--speakers", "@speakers-twice"}, 3,
       "speakers-twice.txt:2: cue 2 already has its speaker on line 1"},
      // Read, with a note: the caption texts are checked in the next test.
      {"BOM and CR LF", false, "\xEF\xBB\xBF" "1\r\n00:00:00,300 --> 00:00:01,200\r\nGood morning.\r\n", {}, 0,
       "bad.srt: UTF-8 byte-order mark at the start, skipped"},
      {"Korean CP949 file read as CP949", true, cp949, {"--korean-cp949"}, 0, "bad.srt: read as code page 949"},
      // The player's grammar reader takes sentences of at most 2000 bytes.
      {"sentence too long", false, "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(2100, 'a') + ".\n", {}, 3,
       "English cue 1: the sentence to say is 2100 bytes long; the player takes at most 2000"},
      {"music only", false, "1\n00:00:00,300 --> 00:00:01,200\n\u266A \u266A\n", {}, 0,
       "warning: English cue 1: \"\u266A \u266A\" has no words to say; it cannot be recognised"},
  };
  // The second line has a space where the tab belongs. The next two lists name cue 9, where the
  // English has six cues, and give cue 2 twice, once through the range 1-2.
  Write(In("speakers-bad.txt"), "1\tMina\n2 Leo\n");
  Write(In("speakers-far.txt"), "9\tMina\n");
  Write(In("speakers-twice.txt"), "1-2\tMina\n2\tLeo\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The WebVTT case needs the .vtt ending for its missing header to be the complaint; the other
    // Korean cases are in the SRT form.
    const std::string file = c.korean ? (std::string(c.name).find("WebVTT") != std::string::npos ? "bad.vtt" : "bad.srt")
                                      : "bad.srt";
    const bool useBad = !c.bytes.empty() || std::string(c.name) == "no cues";
    if (useBad) Write(In(file), c.bytes);
    // The bad file takes the place of one language, and the other keeps its good standard file, so
    // the message can only be about the file under test.
    std::vector<std::string> args = Args(useBad && !c.korean ? file : "en.srt", useBad && c.korean ? file : "ko.vtt");
    for (const std::string& e : c.extra) args.push_back(e[0] == '@' ? In(e.substr(1) + ".txt") : e);
    // Must stay the last argument: the second run below drops it with pop_back.
    args.push_back("--check");
    const RunResult r = Exec(args);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (c.code != 0) {
      EXPECT_NE(r.output.find("nothing written"), std::string::npos) << r.output;
    }
    // The same files without --check write nothing either.
    if (c.code != 0) {
      // Cases that are accepted are not run again without --check, since they would make a disc in
      // the folder that the later cases expect to find empty of one.
      args.pop_back();
      EXPECT_EQ(Exec(args).code, c.code);
      ExpectNothingWritten();
    }
  }
}

TEST_F(MkDiscTest, ByteOrderMarkAndCrLfLeaveNoTraceInTheCaptions) {
  // The literal is split after the mark because a hex escape takes in all the hex digits that
  // follow, and the 1 would become part of it. In ko.vtt the next letter is W, which is no hex
  // digit, so no split is needed.
  Write(In("en.srt"), "\xEF\xBB\xBF" "1\r\n00:00:00,300 --> 00:00:01,200\r\nGood morning,\r\nLeo.\r\n\r\n"
                      "2\r\n00:00:01,400 --> 00:00:02,300\r\nSee you.\r\n");
  Write(In("ko.vtt"), "\xEF\xBB\xBFWEBVTT\r\n\r\n00:00.300 --> 00:01.200\r\n좋은 아침이야.\r\n\r\n"
                      "00:01.400 --> 00:02.300\r\n또 봐.\r\n");
  const RunResult r = Exec(Args());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("note: " + In("ko.vtt") + ": CR LF (or CR) line ends, read as line ends"), std::string::npos)
      << r.output;
  const json d = Dump(Disc() + "/Ext/capt01.c42");
  // Whole strings are compared, so a carriage return or a mark left in the text would show. The
  // two English lines are joined by one space.
  EXPECT_EQ(d["captions"][0]["texts"], json::array({"Good morning, Leo.", "좋은 아침이야."}));
  EXPECT_EQ(d["captions"][1]["texts"], json::array({"See you.", "또 봐."}));
}

TEST_F(MkDiscTest, WebVttVoicesNameSpeakersUnlessTheSpeakersFileDoes) {
  Write(In("en.vtt"), "WEBVTT\n\n00:00.300 --> 00:01.200\n<v Mina>Good morning.</v>\n\n"
                      "00:01.400 --> 00:02.300\n<v.loud Leo>See you.\n\n00:02.500 --> 00:03.300\n<v Leo>Bye.\n");
  // Replaces the standard list with one that names cue 3 alone. Cues 1 and 2 keep the voices from
  // their tags, while Rosa takes cue 3 from Leo, whose count is therefore 1 and not 2.
  Write(In("speakers.txt"), "3\tRosa\n");
  std::vector<std::string> args = Args("en.vtt");
  args.insert(args.end(), {"--speakers", In("speakers.txt"), "--check"});
  const RunResult r = Exec(args);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("part 1: 3 captions, 3 practice sentences, characters: Mina (1), Leo (1), Rosa (1)"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(Disc()));
}

TEST_F(MkDiscTest, OptionsAndFilmsThatCannotWork) {
  // An existing folder is kept unless --force, and --force replaces only a disc folder.
  fs::create_directories(Disc());
  // A file that is no part of a disc makes this a folder that even --force must leave alone.
  Write(Disc() + "/notes.txt", "mine");
  RunResult r = Exec(Args());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("exists; give --force to replace it"), std::string::npos) << r.output;
  std::vector<std::string> args = Args();
  args.push_back("--force");
  r = Exec(args);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(fs::exists(Disc() + "/notes.txt"));
  fs::remove_all(Disc());
  ASSERT_EQ(Exec(Args()).code, 0);
  // The same arguments that were refused above now succeed, because the folder in the way is a
  // disc that the tool made.
  r = Exec(args);
  EXPECT_EQ(r.code, 0) << r.output;

  fs::remove_all(Disc());
  Write(In("notafilm.mkv"), "this is text");
  args = Args();
  args[2] = In("notafilm.mkv");
  r = Exec(args);
  EXPECT_EQ(r.code, 4) << r.output;
  EXPECT_NE(r.output.find("not a film ffmpeg can read"), std::string::npos) << r.output;
  ExpectNothingWritten();

  args = Args();
  // 7 seconds is past the last cue, which ends at 5.8, and past the end of the film, so all six
  // cues fall in part 1.
  args.insert(args.end(), {"--split", "7"});
  r = Exec(args);
  EXPECT_EQ(r.code, 3) << r.output;  // part 2 would have no captions
  EXPECT_NE(r.output.find("part 2 of the film has no captions"), std::string::npos) << r.output;

  // Wrong command lines end with code 2 and the usage text, unlike faults in the subtitles (3) or
  // the film (4). Here the Korean file is not given, the split is not a time, and the score key
  // 70000 is above 65535, the most that the 16 bits kept for it in the movie id can hold.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{MkDisc(), "--english", In("en.srt")},
        std::vector<std::string>{MkDisc(), "--english", In("en.srt"), "--korean", In("ko.vtt"), "--split", "soon",
                                 "--check"},
        std::vector<std::string>{MkDisc(), "--english", In("en.srt"), "--korean", In("ko.vtt"), "--score-key",
                                 "70000", "--check"}}) {
    r = Exec(bad);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find("usage: talvenor-mkdisc"), std::string::npos) << r.output;
  }
  ExpectNothingWritten();
}

}  // namespace
