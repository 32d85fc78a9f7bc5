#pragma once
// What the patch does to the disc, without any window: finding the installed player
// through the registry and copying the shipped files over the installation.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tv::patch {

inline constexpr const char* PLAYER_KEY = "Software\\Vantrel\\Talvenor_Ani";
inline constexpr const char* PROGRAM_PATH_VALUE = "Program Path";
// The value is read into a buffer of this size, terminating zero included; a longer
// value is not read at all.
inline constexpr uint32_t PROGRAM_PATH_BUFFER = 128;

// "Program Path" from one hive: the key is opened (created when absent) and the value
// queried into the fixed buffer. Empty when the key cannot be opened, the value is
// missing, empty or does not fit.
std::string ReadProgramPathFrom(RegHive hive);

// The machine hive first, then the current user's when that gave nothing.
std::string ReadProgramPath();

// Milliseconds since the system started (suspend included), wrapping at 2^32 like
// the Windows tick count; shown as a signed 32-bit number in the backup's name.
int32_t TickCount();

// The patch program's own executable, and its folder (the path up to the last slash).
std::string ModuleFileName();
std::string FolderOf(const std::string& file);

// Replaces target with a copy of source so that the target is always either the old
// file or the whole new one: the copy goes to a temporary file in the target's folder,
// is flushed to disc and renamed over the target.
//  - The target's own name is never followed: a symbolic link there is replaced by a
//    regular file, not written through (a hard link is likewise detached).
//  - The folder that receives the target must lie inside installRoot once every link
//    is resolved; when sourceInInstall is set the source must too.
//  - The new file keeps the permission bits of the regular file it replaces, else it
//    takes the source's (less the umask); set-id bits are never copied.
//  - A source that is not a regular file, a missing folder or any failure leaves the
//    target as it was and no temporary file behind.
bool CopyReplacing(const std::string& source, const std::string& target,
                   const std::string& installRoot, bool sourceInInstall);

// One row of the patch's copy table, both paths in the player's Windows form.
struct CopyStep {
  std::string from;
  std::string to;
  bool fromInstall = false;  // the source lies in the installation folder
};

inline constexpr size_t COPY_STEP_COUNT = 4;

// The table for installation folder P and patch folder Q, with the tick count that
// names the backup of the installed player.
std::array<CopyStep, COPY_STEP_COUNT> CopySteps(std::string_view installFolder,
                                               std::string_view patchFolder, int32_t tick);

// The installation the player that runs is in, for "Program Path" resolved to a real
// path. Usually the folder itself. The package's first start gives a learner a folder
// of links instead (docs/install.md): the learner's own, its program a link to
// "<installation>/Talvenor_Ani.exe" and its skin/ a link to "<installation>/skin";
// patching that folder would change copies nothing runs, so the installation the links
// lead to is patched.
std::string InstallationToPatch(const std::string& programFolder);

// Whether the patch can write every folder its copies go to; *why names the first that
// it cannot.
bool CanWriteInstallation(const std::string& installFolder, std::string* why);

// Performs the steps in order; a failed step does not stop the later ones. The
// results say which steps replaced their target.
std::array<bool, COPY_STEP_COUNT> PerformCopySteps(std::string_view installFolder,
                                                  std::string_view patchFolder, int32_t tick);

}  // namespace tv::patch
