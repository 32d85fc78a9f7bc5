#pragma once
// What the desktop launcher does before it starts the player: the settings an installer
// would have written, for a learner who only installed the package.
//
// The player keeps everything it writes (users and scores in user/, the speech engine's
// work files in board/, cap.htm for printing) inside its installation folder, and a
// system-wide installation is read-only for learners. So when the installation's user/
// or board/ cannot be written, each learner gets a folder of their own that looks like
// the installation: a symbolic link to every entry of it, except user/ and board/, which
// are real folders. That folder becomes the learner's "Program Path"; the player itself
// needs no change.

#include <string>

namespace tv {

struct FirstRunPlaces {
  std::string installFolder;  // the package's installation, e.g. /opt/talvenor-ani
  std::string userFolder;     // the learner's own, e.g. ~/.local/share/talvenor-ani
};

struct FirstRunResult {
  std::string programPath;     // what "Program Path" holds afterwards
  bool wroteSettings = false;  // "Program Path" and "Skin Name" were (re)written
  std::string error;           // empty on success
};

// The learner's own folder: $XDG_DATA_HOME/talvenor-ani, else ~/.local/share/talvenor-ani.
// Empty when neither variable gives an absolute path.
std::string DefaultUserFolder();

// Leaves a "Program Path" alone when it names an existing folder (and brings the links
// of the learner's own folder up to date when it names that one). Otherwise writes
// "Program Path" (the installation when its user/ and board/ are writable, else the
// learner's own folder, made or repaired) and "Skin Name" = "ani". In every case the
// page-setup key printing needs is created when the user has none.
FirstRunResult RunFirstRun(const FirstRunPlaces& places);

// Makes or repairs the learner's folder: links to every entry of the installation but
// user/ and board/, those two as real folders. Links it made earlier that lead nowhere
// are removed; real files and folders of the learner's are never replaced, nor a link
// of theirs at user/ or board/ that leads out of the installation. The folder and its
// user/ and board/ are the learner's alone (0700).
bool PrepareUserFolder(const FirstRunPlaces& places, std::string* error);

}  // namespace tv
