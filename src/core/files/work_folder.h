// The folder the program works in: the rule file, the book folders and the merged books are kept
// there, by paths relative to it. Both executables choose it the same way at start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lorvane {

// Name of the folder made in the home folder when the current one will not do.
inline constexpr const char* kHomeWorkFolderName = "Lorvane";

// The folder to work in instead of the current one, or nothing to stay: `requested` when given;
// otherwise "Lorvane" in the home folder when the current folder is the home folder, "/" or a
// folder the user cannot write to (a program started from the desktop menu finds itself in the
// first two), so that its files never lie loose in the home folder.
std::optional<std::filesystem::path> ChooseWorkFolder(
    const std::optional<std::filesystem::path>& requested);
// The same for a given current and home folder (an empty home: none is known).
std::optional<std::filesystem::path> ChooseWorkFolder(
    const std::optional<std::filesystem::path>& requested, const std::filesystem::path& current,
    const std::filesystem::path& home);

// Makes `folder` (with its parents) when missing and makes it the working directory; on failure
// the reason, and the working directory is unchanged.
std::optional<std::string> EnterWorkFolder(const std::filesystem::path& folder);

}  // namespace lorvane
