// talvenor-mkdisc: makes a learning disc folder (and, when asked, an ISO 9660 image)
// from a film, its English and Korean subtitles and the teacher's lists. See
// docs/mkdisc.md; `talvenor-mkdisc --help` shows the options.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/file_util.h"
#include "board/grammar.h"
#include "captions/caption_file.h"
#include "film.h"
#include "mkdisc.h"
#include "vcd_track.h"

namespace fs = std::filesystem;

namespace {

// Exit codes, as docs/mkdisc.md lists them.
constexpr int EXIT_WRITE = 1;     // the disc folder could not be written
// Also returned for a missing ffmpeg, ffprobe or xorriso, an output that already exists, and a
// split at or past the end of the film.
constexpr int EXIT_USAGE = 2;     // bad options
constexpr int EXIT_INPUT = 3;     // a subtitle or list file is unusable
constexpr int EXIT_FILM = 4;      // the film cannot be read or converted
constexpr int EXIT_IMAGE = 5;     // the folder is whole, the ISO image failed

const char* const USAGE =
    "usage: talvenor-mkdisc --film FILM --english EN.srt --korean KO.srt -o DISC\n"
    "                       [--speakers FILE] [--practice FILE] [--title TEXT]\n"
    "                       [--score-key N] [--split AT] [--iso IMAGE.iso]\n"
    "                       [--korean-cp949] [--force]\n"
    "       talvenor-mkdisc --check --english EN.srt --korean KO.srt [--speakers FILE]\n"
    "                       [--practice FILE] [--split AT]\n"
    "Subtitles are SRT or WebVTT in UTF-8. --speakers: lines \"CUE<TAB>NAME\"; --practice:\n"
    "lines \"CUE\" or \"FIRST-LAST\" (cue numbers of the English file, from 1). --split AT:\n"
    "two parts, the second from AT (seconds, or M:SS, H:MM:SS). Exit codes: 0 written,\n"
    "1 write failed, 2 bad options, 3 unusable subtitles or lists, 4 film failed,\n"
    "5 ISO image failed.\n";

// The command line as given. The score key stays text here, so that an empty string means "not
// given" while a typed 0 can be refused.
struct Options {
  std::string film, english, korean, out, speakers, practice, title, iso;
  std::string scoreKey;
  double splitAt = 0;
  bool korean949 = false, force = false, check = false;
};

// Returns the exit code, so main can print the reason and leave in one return statement.
int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "talvenor-mkdisc: %s\n", why.c_str());
  std::fputs(USAGE, stderr);
  return EXIT_USAGE;
}

// Rounds to whole seconds before dividing, so 59.6 becomes 60 and prints as "1:00", not "0:60".
// Hours appear from 3600 on: 3661.4 gives "1:01:01".
std::string Clock(double t) {
  const long s = std::lround(t);
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// Builds an ISO 9660 volume name of at most 32 characters from A-Z, 0-9 and underscore. Each run
// of other bytes becomes one underscore, dropped at either end: "My Film (2)" gives "MY_FILM_2".
std::string VolumeLabel(const std::string& title) {
  std::string label;
  for (char c : title) {
    if (label.size() >= 32) break;
    if (c >= 'a' && c <= 'z') label += char(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) label += c;
    else if (!label.empty() && label.back() != '_') label += '_';
  }
  while (!label.empty() && label.back() == '_') label.pop_back();
  // A title with no ASCII letter or digit, such as one wholly in Korean, leaves nothing and gets
  // the fixed name.
  return label.empty() ? "TALVENOR" : label;
}

// A folder --force may replace: empty, or a disc folder this tool made.
bool Replaceable(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "Ext" && name != "MPEGAV") return false;
  }
  // A folder that cannot be opened gives a loop without entries, just like an empty one; only ec
  // tells them apart, and it must not count as replaceable.
  return !ec;
}

// Shows conversion progress on stderr. On a terminal one line is rewritten in place; in a log or
// pipe a new line appears only when a further tenth is reached, so 10 % prints after 0 % but 11 %
// does not.
class Progress {
 public:
  Progress(int part, double total) : m_part(part), m_total(total), m_tty(isatty(2)) {}
  void Update(double done) {
    // A total of 0 means the length is unknown and stays at 0 %. The cap keeps a time slightly
    // past the expected end from showing more than 100 %.
    const int percent = m_total > 0 ? int(std::min(100.0, done * 100 / m_total)) : 0;
    if (m_tty) {
      std::fprintf(stderr, "\rconverting the film, part %d: %s of %s (%d %%)   ", m_part, Clock(done).c_str(),
                   Clock(m_total).c_str(), percent);
    } else if (percent / 10 > m_lastTenth) {
      m_lastTenth = percent / 10;
      std::fprintf(stderr, "converting the film, part %d: %s of %s (%d %%)\n", m_part, Clock(done).c_str(),
                   Clock(m_total).c_str(), percent);
    }
    std::fflush(stderr);
  }
  void Done() {
    // The terminal line is still open after its last update; without this newline the next message
    // would run on behind it.
    if (m_tty) std::fputc('\n', stderr);
  }

 private:
  int m_part;
  double m_total;
  bool m_tty;
  // Starts below zero so that the first update, at 0 %, already prints a line.
  int m_lastTenth = -1;
};

// Whether a program can be started by name, so a missing one is said before the
// film's conversion rather than after it.
bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound includes dirs.size() so that a trailing colon still yields its empty last entry. An
  // empty entry stands for the current directory, as the shell reads PATH.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

void PrintReport(const mkdisc::Report& report) { std::fputs(report.Format().c_str(), stderr); }

}  // namespace

// Works in stages: options, text files, film probe, summary, then writing. The checks come first
// because conversion is the long step, and up to the summary nothing has been created on disk,
// which is why --check can simply stop there.
int main(int argc, char** argv) {
  Options o;
  std::string split;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves the loop's own index past it. It fails only at the end of
    // the command line, so in "--title --force" the title becomes "--force".
    auto value = [&](std::string* to) {
      if (i + 1 >= argc) return false;
      *to = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--film") ok = value(&o.film);
    else if (a == "--english") ok = value(&o.english);
    else if (a == "--korean") ok = value(&o.korean);
    else if (a == "-o" || a == "--output") ok = value(&o.out);
    else if (a == "--speakers") ok = value(&o.speakers);
    else if (a == "--practice") ok = value(&o.practice);
    else if (a == "--title") ok = value(&o.title);
    else if (a == "--score-key") ok = value(&o.scoreKey);
    else if (a == "--split") ok = value(&split);
    else if (a == "--iso") ok = value(&o.iso);
    else if (a == "--korean-cp949") o.korean949 = true;
    else if (a == "--force") o.force = true;
    else if (a == "--check") o.check = true;
    else if (a == "-h" || a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else return Usage("unknown option " + a);
    if (!ok) return Usage(a + " needs a value");
  }
  if (o.english.empty() || o.korean.empty()) return Usage("--english and --korean are needed");
  if (!o.check && (o.film.empty() || o.out.empty())) return Usage("--film and -o are needed");
  // Zero is refused because splitAt 0 means one part further on; accepting it would silently
  // ignore the option.
  if (!split.empty() && (!mkdisc::ParseSeconds(split, &o.splitAt) || o.splitAt <= 0))
    return Usage("--split " + split + ": give a time after the start, in seconds, M:SS or H:MM:SS");
  uint32_t scoreKey = 0;
  if (!o.scoreKey.empty()) {
    char* end = nullptr;
    // Base 0 also takes C notation: "0x10" is 16 and "010" is 8. The test of *end rejects trailing
    // characters, as in "12a".
    const unsigned long v = std::strtoul(o.scoreKey.c_str(), &end, 0);
    if (*end != '\0' || v == 0 || v > 0xFFFF) return Usage("--score-key " + o.scoreKey + ": give 1 to 65535");
    scoreKey = uint32_t(v);
  }
  // The title must be settled before the key, which is computed from it when none is given.
  // Without --title, renaming the film file can therefore change the score key.
  if (o.title.empty() && !o.film.empty()) o.title = fs::path(o.film).stem().string();
  if (o.title.empty()) o.title = "Film";
  if (scoreKey == 0) scoreKey = mkdisc::ScoreKeyOfTitle(o.title);
  if (!o.check) {
    std::error_code ec;
    // With --force an existing output must still be a folder that Replaceable accepts, so a
    // mistyped path to some other folder is refused rather than deleted.
    if (fs::exists(o.out, ec) && !(o.force && fs::is_directory(o.out, ec) && Replaceable(o.out)))
      return Usage(o.out + " exists" +
                   (o.force ? " and is not a disc folder; give a new folder" : "; give --force to replace it"));
    if (!o.iso.empty() && fs::exists(o.iso, ec) && !(o.force && fs::is_regular_file(o.iso, ec)))
      return Usage(o.iso + " exists" + (o.force ? " and is not a file" : "; give --force to replace it"));
    for (const char* program : {"ffmpeg", "ffprobe"})
      if (!InPath(program)) return Usage(std::string(program) + " is not installed (Debian package ffmpeg)");
    if (!o.iso.empty() && !InPath("xorriso")) return Usage("--iso needs xorriso (Debian package xorriso)");
  }

  // The text side, all of it checked before anything is written.
  mkdisc::Report report;
  std::vector<mkdisc::Cue> english, korean;
  // Both files are read before either result is tested, so one run reports the problems of both.
  const bool enOk = mkdisc::ReadSubtitles(o.english, false, report, &english);
  const bool koOk = mkdisc::ReadSubtitles(o.korean, o.korean949, report, &korean);
  if (!enOk || !koOk || report.HasErrors()) {
    PrintReport(report);
    std::fprintf(stderr, "talvenor-mkdisc: nothing written; correct the subtitle files\n");
    return EXIT_INPUT;
  }
  // Has to happen before pairing, since the captions take their English text from these cues.
  for (mkdisc::Cue& c : english) c.text = mkdisc::PlainPunctuation(c.text);
  std::vector<mkdisc::Caption> captions = mkdisc::PairCues(english, korean, o.english, o.korean, report);
  mkdisc::DiscOptions disc;
  disc.title = o.title;
  disc.scoreKey = scoreKey;
  disc.splitAt = o.splitAt;
  // The return values of the two list readers can be ignored: their errors land in the report,
  // which is tested before and after planning.
  if (!o.speakers.empty()) mkdisc::ReadSpeakers(o.speakers, captions, report);
  if (!o.practice.empty()) {
    // Set even if the list turns out empty, so that PlanDisc can tell an empty list from none
    // given.
    disc.hasPractice = true;
    mkdisc::ReadPractice(o.practice, captions, report, &disc.practice);
  }
  std::vector<mkdisc::DiscPart> parts;
  if (!report.HasErrors()) parts = mkdisc::PlanDisc(captions, disc, report);
  if (report.HasErrors()) {
    PrintReport(report);
    std::fprintf(stderr, "talvenor-mkdisc: nothing written; correct the files named above\n");
    return EXIT_INPUT;
  }

  // The film: long enough for the captions and the split.
  mkdisc::FilmInfo film;
  if (!o.check) {
    std::string error;
    if (!mkdisc::ProbeFilm(o.film, &film, &error)) {
      PrintReport(report);
      std::fprintf(stderr, "talvenor-mkdisc: %s: not a film ffmpeg can read:\n%s\n", o.film.c_str(), error.c_str());
      return EXIT_FILM;
    }
    if (!film.hasVideo) {
      PrintReport(report);
      std::fprintf(stderr, "talvenor-mkdisc: %s: the file has no picture\n", o.film.c_str());
      return EXIT_FILM;
    }
    if (!film.hasAudio) report.Warn(o.film + ": the film has no sound");
    // Both length checks are skipped when the probe gave no duration.
    if (film.duration > 0 && o.splitAt >= film.duration) {
      PrintReport(report);
      std::fprintf(stderr, "talvenor-mkdisc: --split %s is not inside the film (%s long)\n", split.c_str(),
                   Clock(film.duration).c_str());
      return EXIT_USAGE;
    }
    // Half a second of overrun is tolerated: in a 100 second film a last cue ending at 100.4
    // passes, one ending at 100.6 is warned about.
    if (film.duration > 0 && !captions.empty() && captions.back().end > film.duration + 0.5)
      report.Warn("English cue " + std::to_string(captions.back().englishCue) + " ends after the film (" +
                  Clock(film.duration).c_str() + " long)");
  }
  // Only warnings and notes can be left here; the earlier exits print the report themselves, so it
  // appears once on each path.
  PrintReport(report);
  for (const mkdisc::DiscPart& p : parts) {
    std::string who;
    for (const tv::CaptionFileRolePlay& r : p.content.RolePlays) {
      if (!who.empty()) who += ", ";
      // Names are kept in CP949 for the disc and converted back for the terminal. The number in
      // brackets is how many captions the character has.
      who += tv::Cp949ToUtf8(p.content.RoleBase[size_t(r.Role)].Name) + " (" + std::to_string(r.Captions.size()) + ")";
    }
    std::printf("part %d: %zu captions, %zu practice sentences, characters: %s\n", p.number, p.content.Captions.size(),
                p.content.PracticeSentences.size(), who.empty() ? "none" : who.c_str());
  }
  if (o.check) return 0;

  // Everything is written into a folder beside the disc and put in its place at the
  // end, so a failure never leaves half a disc under the disc's name.
  fs::path outPath = fs::absolute(o.out).lexically_normal();
  // A trailing slash leaves the path without a file name, and the working folder would then be
  // created inside the disc folder instead of beside it.
  if (!outPath.has_filename()) outPath = outPath.parent_path();  // "disc/"
  // A sibling folder is normally on the same file system, which lets the final step be a rename
  // instead of a copy. For /x/disc the pattern is /x/.disc.partial-XXXXXX, and mkdtemp fills in
  // the X's within this string.
  std::string stageTemplate = (outPath.parent_path() / ("." + outPath.filename().string() + ".partial-XXXXXX")).string();
  if (!tv::MakeDirs(outPath.parent_path().string()) || !mkdtemp(stageTemplate.data())) {
    std::fprintf(stderr, "talvenor-mkdisc: cannot make a folder beside %s: %s\n", o.out.c_str(), std::strerror(errno));
    return EXIT_WRITE;
  }
  const fs::path stage = stageTemplate;
  // mkdtemp makes the folder private; a disc is for everyone to read.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(stage.c_str(), 0755 & ~mask);
  // Removes the working folder with everything in it. It is meant for failures up to the final
  // rename; afterwards the disc is complete and must stay.
  auto fail = [&](int code, const std::string& text) {
    std::fprintf(stderr, "talvenor-mkdisc: %s\n", text.c_str());
    std::error_code ec;
    fs::remove_all(stage, ec);
    return code;
  };
  if (!tv::MakeDirs((stage / "Ext").string()) || !tv::MakeDirs((stage / "MPEGAV").string()))
    return fail(EXIT_WRITE, "cannot make the disc's folders in " + stage.string());
  for (const mkdisc::DiscPart& p : parts) {
    const std::string n = std::to_string(p.number);
    std::string error;
    if (!tv::WriteCaptionFile((stage / "Ext" / ("capt0" + n + ".c42")).string(), p.content, &error))
      return fail(EXIT_WRITE, "caption file: " + error);
    // The grammar of part 1 is also the marker the player finds the disc by.
    if (!tv::board::SaveGrammarFile((stage / "Ext" / ("cap0" + n + ".grm")).string(), p.sentences, &error))
      return fail(EXIT_WRITE, "grammar: " + error);
  }
  for (const mkdisc::DiscPart& p : parts) {
    const std::string n = std::to_string(p.number);
    // Length 0 asks for the film up to its end, while total is only for the progress display. With
    // filmStart 3000, filmEnd 0 and a film of 5400 seconds, length is 0 and total 2400.
    const double length = p.filmEnd > 0 ? p.filmEnd - p.filmStart : 0;
    const double total = length > 0 ? length : std::max(0.0, film.duration - p.filmStart);
    const std::string mpg = (stage / ("film0" + n + ".mpg")).string();
    Progress progress(p.number, total);
    std::string error;
    const bool converted = mkdisc::ConvertFilm(o.film, p.filmStart, length, mpg,
                                               [&](double done) { progress.Update(done); }, &error);
    progress.Done();
    if (!converted) return fail(EXIT_FILM, o.film + ": ffmpeg could not convert part " + n + ":\n" + error);
    if (!vcd::WrapProgramStream(mpg, (stage / "MPEGAV" / ("MUSIC0" + n + ".dat")).string(), &error))
      return fail(EXIT_FILM, "Video CD track of part " + n + ": " + error);
    std::error_code ec;
    // The intermediate MPEG lies at the top of the working folder and would otherwise end up on
    // the disc, where Replaceable would also refuse the folder on a later --force.
    fs::remove(mpg, ec);
  }

  std::error_code ec;
  fs::path old;
  if (fs::exists(outPath, ec)) {
    // A rename cannot replace a folder that has contents, so the old disc moves aside first. It is
    // deleted only once the new one is in place.
    old = stage.string() + ".old";
    fs::rename(outPath, old, ec);
    if (ec) return fail(EXIT_WRITE, "cannot move the old " + o.out + " aside: " + ec.message());
  }
  fs::rename(stage, outPath, ec);
  if (ec) return fail(EXIT_WRITE, "cannot put the disc in place at " + o.out + ": " + ec.message());
  if (!old.empty()) fs::remove_all(old, ec);
  std::printf("disc folder: %s\n", outPath.c_str());

  if (!o.iso.empty()) {
    // Built under another name and renamed when complete, so a failed xorriso run leaves an
    // existing image as it was. Errors from here on do not touch the finished disc folder.
    const std::string partial = o.iso + ".partial";
    std::string messages;
    const int rc = mkdisc::RunProgram({"xorriso", "-as", "mkisofs", "-quiet", "-r", "-J", "-V", VolumeLabel(o.title),
                                       "-o", partial, outPath.string()},
                                      nullptr, &messages);
    if (rc != 0) {
      fs::remove(partial, ec);
      std::fprintf(stderr, "talvenor-mkdisc: the ISO image failed (the disc folder is complete):\n%s\n",
                   messages.c_str());
      return EXIT_IMAGE;
    }
    fs::rename(partial, o.iso, ec);
    if (ec) {
      std::fprintf(stderr, "talvenor-mkdisc: cannot write %s: %s\n", o.iso.c_str(), ec.message().c_str());
      return EXIT_IMAGE;
    }
    std::printf("ISO image: %s\n", o.iso.c_str());
  }
  return 0;
}
