// talvenor-ani: the desktop's way into the player. Before the first start it records
// the installation in the learner's registry store (and, where the installation is
// read-only, gives the learner a folder of their own); then it becomes the player.
//
// TALVENOR_INSTALL_DIR names another installation (tests).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/first_run.h"

#ifndef TALVENOR_INSTALL_FOLDER
#error "TALVENOR_INSTALL_FOLDER must name the installation folder"
#endif

int main(int argc, char** argv) {
  const char* env = std::getenv("TALVENOR_INSTALL_DIR");
  tv::FirstRunPlaces places;
  places.installFolder = env && *env ? env : TALVENOR_INSTALL_FOLDER;
  places.userFolder = tv::DefaultUserFolder();
  const tv::FirstRunResult result = tv::RunFirstRun(places);
  // The player can still start on settings made by hand; say what went wrong and go on.
  if (!result.error.empty()) std::fprintf(stderr, "talvenor-ani: %s\n", result.error.c_str());

  const std::string player = places.installFolder + "/Talvenor_Ani.exe";
  std::vector<char*> args{const_cast<char*>(player.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(player.c_str(), args.data());
  std::fprintf(stderr, "talvenor-ani: cannot start %s: %s\n", player.c_str(), std::strerror(errno));
  return 127;
}
