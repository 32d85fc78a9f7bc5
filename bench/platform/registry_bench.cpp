// A hive holding one key many levels deep: parsing it, writing it and parsing the
// written text again (medians of the rounds), and the size of what is written.
//   registry_bench [DEPTH ...]     (defaults 1000 2000 8000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> depths;
  for (int i = 1; i < argc; ++i) depths.push_back(std::atoi(argv[i]));
  if (depths.empty()) depths = {1000, 2000, 8000};
  for (int depth : depths) {
    std::string path;
    for (int level = 0; level < depth; ++level) path += (level ? "\\k" : "k");
    const std::string text = "TALVENOR-REGISTRY 1\n[" + path + "]\n\"leaf\" = dword 7\n";
    std::vector<double> rounds;
    size_t written = 0;
    for (int round = 0; round < 7; ++round) {
      const auto start = Clock::now();
      tv::RegHiveData first, second;
      if (!tv::ParseHiveText(text, &first, nullptr)) return 1;
      const std::string out = tv::FormatHiveText(first, tv::RegHive::CurrentUser);
      if (!tv::ParseHiveText(out, &second, nullptr) || second.Keys().size() != size_t(depth)) return 1;
      rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      written = out.size();
    }
    std::printf("depth %6d: parse, write, parse %8.2f ms (median of %zu); %zu bytes in, %zu written\n",
                depth, Median(rounds), rounds.size(), text.size(), written);
  }
  return 0;
}
