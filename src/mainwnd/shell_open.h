#pragma once
// The desktop's "open" for a file or an address (help, the web site): xdg-open started
// without a shell, with an argument vector, in the given working folder, and not
// waited for beyond its start.

#include <QString>

#include <functional>
#include <string>

namespace tv {

// Result of starting the opener.
enum class ShellOpenResult { Started, NoOpener, Failed };

// Starts `opener target` detached in workingFolder. The opener is "xdg-open" found on
// PATH unless TALVENOR_OPENER names another program (tests).
ShellOpenResult ShellOpen(const std::string& target, const std::string& workingFolder);

// The message for a result other than Started.
QString ShellOpenMessage(ShellOpenResult result, const QString& target);

}  // namespace tv
