/*
 * Decides at start-up whether to change the working folder, and changes it. The one-argument
 * ChooseWorkFolder reads the current and home folders and passes them to the three-argument form,
 * which decides from its arguments alone; EnterWorkFolder then makes the chosen folder and enters
 * it.
 */
#include "core/files/work_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace lorvane {
namespace {

std::filesystem::path HomeFolder() {
    // Uses HOME when it is set and not empty, then the user's password-database entry, and
    // otherwise returns empty, meaning no home is known.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // A path that cannot be compared counts as not the same folder.
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

std::optional<std::filesystem::path> ChooseWorkFolder(
    const std::optional<std::filesystem::path>& requested) {
    std::error_code error;
    // When the current folder cannot be read, this is empty, and the second form then treats it as
    // unfit.
    const std::filesystem::path current = std::filesystem::current_path(error);
    return ChooseWorkFolder(requested, current, HomeFolder());
}

std::optional<std::filesystem::path> ChooseWorkFolder(
    const std::optional<std::filesystem::path>& requested, const std::filesystem::path& current,
    const std::filesystem::path& home) {
    // A requested folder is returned without any checks.
    if (requested) return requested;
    if (home.empty()) return std::nullopt;
    // An unknown current folder (deleted under a running shell) will not do either.
    const bool unfit = current.empty() || SameFolder(current, home) || SameFolder(current, "/") ||
                       ::access(current.c_str(), W_OK) != 0;
    // With current and home both /home/u, the result is /home/u/Lorvane.
    if (!unfit) return std::nullopt;
    return home / kHomeWorkFolderName;
}

std::optional<std::string> EnterWorkFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder is entered only once it exists, so any failure leaves the working directory as it
    // was.
    if (!error) std::filesystem::current_path(folder, error);
    if (error) return "cannot work in '" + folder.string() + "': " + error.message();
    return std::nullopt;
}

}  // namespace lorvane
