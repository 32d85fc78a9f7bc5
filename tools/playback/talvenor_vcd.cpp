// talvenor-vcd IN.mpg OUT.dat: wraps an MPEG-1 program stream (as made for a Video CD,
// 2324-byte packs) into the track file a Video CD's MPEGAV folder shows, MUSIC01.dat.
#include "vcd_track.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: talvenor-vcd IN.mpg OUT.dat\n");
    return 2;
  }
  std::string error;
  if (!vcd::WrapProgramStream(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "talvenor-vcd: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
