/*
 * Moves a file or folder into a freedesktop-style trash. It uses the home trash when that trash
 * lies on the source's device, and otherwise a per-user trash at the top of the source's file
 * system. It then claims a free name by creating the .trashinfo file exclusively, and only after
 * that renames the source into "files/". An info file whose rename fails is removed again, so a
 * failed move leaves no record behind.
 */
#include "core/files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lorvane {
namespace {

std::optional<dev_t> DeviceOf(const std::filesystem::path& path) {
    struct stat status {};
    // lstat rather than stat, so a symlink is trashed as itself and its own device counts, not its
    // target's.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_dev;
}

// Makes the trash's two folders, only the user's to read, as file managers expect.
bool MakeTrash(const std::filesystem::path& trash) {
    std::error_code error;
    // An error here is not checked: a real failure shows up in the loop below, because
    // create_directory sets no error for a folder that already exists.
    std::filesystem::create_directories(trash, error);
    for (const char* part : {"files", "info"}) {
        std::filesystem::create_directory(trash / part, error);
        if (error) return false;
    }
    // A failure to narrow the permissions is ignored; only the two is_directory checks decide the
    // result.
    std::filesystem::permissions(trash, std::filesystem::perms::owner_all, error);
    return std::filesystem::is_directory(trash / "files") &&
           std::filesystem::is_directory(trash / "info");
}

// The mount point of the file system that holds `path`: the highest folder above it on its
// device.
std::filesystem::path TopFolder(const std::filesystem::path& path, dev_t device) {
    std::filesystem::path top = path.parent_path();
    // Climbs while there is a part below the root and stops at the first parent on another device.
    // For /mnt/usb/book/a.txt on a device mounted at /mnt/usb: /mnt/usb matches the device, /mnt
    // does not, so the result is /mnt/usb.
    while (top.has_relative_path()) {
        const std::filesystem::path above = top.parent_path();
        // A parent that cannot be examined yields nothing, which never equals the device, so the
        // climb stops there.
        if (DeviceOf(above) != device) break;
        top = above;
    }
    return top;
}

// A path as the .trashinfo file writes it: bytes outside the unreserved ones escaped as "%XX".
std::string Escaped(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' ||
                           byte == '_' || byte == '.' || byte == '~';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    // Local time with no zone, in the form the DeletionDate line takes.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Writes the info file of `name` as a new file, which claims the name; false when it is taken or
// cannot be written.
bool ClaimName(const std::filesystem::path& trash, const std::string& name,
               const std::string& originalPath) {
    const std::filesystem::path info = trash / "info" / (name + ".trashinfo");
    // O_EXCL makes the open fail with EEXIST when the name is already taken, even by another
    // process trashing at the same moment; MoveToTrash then tries the next name.
    const int file = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const std::string text =
        "[Trash Info]\nPath=" + Escaped(originalPath) + "\nDeletionDate=" + Now() + "\n";
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(file) != 0 || !written) {
        // errno is saved because unlink may overwrite it, and callers read errno to learn why the
        // write failed.
        const int error = errno;
        ::unlink(info.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path HomeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored.
    if (dataHome != nullptr && dataHome[0] == '/') return std::filesystem::path(dataHome) / "Trash";
    const char* home = std::getenv("HOME");
    // Without HOME this yields the relative ".local/share/Trash", which is resolved against the
    // working directory.
    return std::filesystem::path(home != nullptr ? home : "") / ".local/share/Trash";
}

bool MoveToTrash(const std::filesystem::path& path) {
    // Absolute and normalized, so the recorded Path= and the climb in TopFolder work on a full
    // path with no "..".
    const std::filesystem::path source = std::filesystem::absolute(path).lexically_normal();
    const std::optional<dev_t> device = DeviceOf(source);
    if (!device) return false;
    std::filesystem::path trash = HomeTrashFolder();
    std::string originalPath = source.string();
    if (!MakeTrash(trash) || DeviceOf(trash) != device) {
        const std::filesystem::path top = TopFolder(source, *device);
        trash = top / (".Trash-" + std::to_string(::getuid()));
        if (!MakeTrash(trash)) return false;
        // Beneath its own top folder a path is kept relative to it.
        originalPath = source.lexically_relative(top).string();
    }
    const std::string stem = source.filename().string();
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on, until both "files/" and "info/" are free
    // for the name.
    for (int copy = 1;; ++copy) {
        const std::string name = copy == 1 ? stem : stem + "." + std::to_string(copy);
        const std::filesystem::path target = trash / "files" / name;
        // symlink_status, so that a dangling symlink already in "files/" also counts as taken.
        if (std::filesystem::symlink_status(target).type() !=
            std::filesystem::file_type::not_found) {
            continue;
        }
        if (!ClaimName(trash, name, originalPath)) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Both trashes lie on the source's device, so the rename moves the entry without copying
        // any data.
        if (::rename(source.c_str(), target.c_str()) == 0) return true;
        const int error = errno;
        ::unlink((trash / "info" / (name + ".trashinfo")).c_str());
        errno = error;
        return false;
    }
}

}  // namespace lorvane
