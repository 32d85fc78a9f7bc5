// Loading a long caption file against plainly reading its bytes (medians of the
// rounds; the first Load replaces an earlier model, as a second film part does), and the cost of the
// time queries the playback controller makes.
//   captions_bench [CAPTIONS] [ROUNDS]     (defaults 100000 captions, 15 rounds)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "captions/caption_data.h"
#include "captions/caption_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

tv::CaptionFileContent MakeFilm(int captions) {
  tv::CaptionFileContent c;
  c.Header.MovieId = 0x12340001;
  c.Header.ScoreSlotCount = captions;
  c.Title = "Benchmark film";
  c.Languages = {0, 1};
  c.Captions.reserve(size_t(captions));
  for (int i = 0; i < captions; ++i) {
    double start = 1.0 + 3.0 * i;
    c.Captions.push_back({-1, start, start + 2.5,
                          {"Caption number " + std::to_string(i) + " says something.",
                           "\xC0\xDA\xB8\xB7 " + std::to_string(i) + "\xB9\xF8 \xB9\xAE\xC0\xE5."}});
  }
  for (int r = 0; r < 8; ++r) {
    tv::CaptionFileRolePlay play{r, "", {}};
    for (int i = r; i < captions; i += 8) play.Captions.push_back(i);
    c.RolePlays.push_back(std::move(play));
    c.RoleBase.push_back({r, "Role " + std::to_string(r)});
  }
  return c;
}

// Plain buffered reads of the whole file into memory.
size_t ReadPlain(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  char buffer[64 * 1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out.size();
}

// The playback controller's forward walk after a jump: from caption c + 1 on, test each
// caption until one holds t or t lies before it.
int SyncForward(const tv::CCaptionData& model, int c, double t) {
  int count = model.GetCaptionCount();
  for (int i = c + 1; i < count; ++i) {
    const tv::CaptionUnit& u = model.GetCaption(i);
    if (t < u.Start) return -2;
    if (t <= u.End) return i;
  }
  return -2;
}

}  // namespace

int main(int argc, char** argv) {
  const int captions = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  char dir[] = "/tmp/tv-captions-bench-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/film.c42";
  if (!tv::WriteCaptionFile(path, MakeFilm(captions))) return 1;

  std::string bytes;
  size_t size = ReadPlain(path, bytes);
  std::vector<double> loadTimes, readTimes;
  tv::CCaptionData model;
  for (int r = 0; r < rounds; ++r) {
    tv::ProcessCaptionReaderCarry() = {};
    auto a = Clock::now();
    model.Load(path);
    auto b = Clock::now();
    ReadPlain(path, bytes);
    auto c = Clock::now();
    loadTimes.push_back(Seconds(a, b));
    readTimes.push_back(Seconds(b, c));
  }
  if (model.GetCaptionCount() != captions || bytes.size() != size) {
    std::fprintf(stderr, "captions_bench: the file did not load whole\n");
    return 1;
  }
  // The first film of a run loads into an empty model: nothing to free first.
  std::vector<double> firstTimes;
  for (int r = 0; r < rounds; ++r) {
    tv::ProcessCaptionReaderCarry() = {};
    auto fresh = std::make_unique<tv::CCaptionData>();
    auto a = Clock::now();
    fresh->Load(path);
    firstTimes.push_back(Seconds(a, Clock::now()));
  }
  const double load = Median(loadTimes), read = Median(readTimes), first = Median(firstTimes);
  std::printf("file: %d captions, two texts each, %.2f MB\n", captions, size / 1e6);
  std::printf("Load:        %8.3f ms  (%7.1f MB/s)\n", load * 1e3, size / load / 1e6);
  std::printf("plain read:  %8.3f ms  (%7.1f MB/s)\n", read * 1e3, size / read / 1e6);
  std::printf("Load throughput / plain read throughput: %.3f\n", read / load);
  std::printf("Load into an empty model: %8.3f ms  (ratio %.3f)\n", first * 1e3, read / first);

  // FindCaptionAt at random times over the whole film.
  std::mt19937 random(7);
  const double filmEnd = model.GetCaption(captions - 1).End + 5.0;
  std::uniform_real_distribution<double> when(0.0, filmEnd);
  std::vector<double> times(1 << 16);
  for (double& t : times) t = when(random);
  long sink = 0;
  const int findCalls = 2000000;
  auto f0 = Clock::now();
  for (int i = 0; i < findCalls; ++i) sink += model.FindCaptionAt(times[size_t(i) & 0xFFFF]);
  auto f1 = Clock::now();
  std::printf("FindCaptionAt: %8.1f ns per call\n", Seconds(f0, f1) / findCalls * 1e9);

  // The forward walk's worst case: from caption 0 to the last caption.
  const double last = model.GetCaption(captions - 1).Start + 0.5;
  const int walks = 200;
  auto w0 = Clock::now();
  for (int i = 0; i < walks; ++i) sink += SyncForward(model, 0, last + 1e-9 * i);
  auto w1 = Clock::now();
  double walk = Seconds(w0, w1) / walks;
  std::printf("forward walk over all captions: %8.1f us per call (%.2f ns per caption)\n",
              walk * 1e6, walk / captions * 1e9);
  // A normal tick: the next caption is one step ahead.
  const int ticks = 2000000;
  auto s0 = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    int c = i % (captions - 1);
    sink += SyncForward(model, c, model.GetCaption(c + 1).Start + 0.1);
  }
  auto s1 = Clock::now();
  std::printf("forward walk of one step:       %8.1f ns per call\n", Seconds(s0, s1) / ticks * 1e9);

  std::remove(path.c_str());
  ::rmdir(dir);
  return sink == 42 ? 2 : 0;  // keeps the loops from being optimised away
}
