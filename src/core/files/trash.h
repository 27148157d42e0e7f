// The desktop's trash, as file managers use it (the freedesktop.org Trash layout): a file or
// folder moved there keeps its bytes under "files/", and "info/NAME.trashinfo" says where it was
// and when it went, so the file manager can show it and put it back. Nothing is copied or deleted.
#pragma once

#include <filesystem>

namespace lorvane {

// The home trash: "$XDG_DATA_HOME/Trash", or "~/.local/share/Trash" when XDG_DATA_HOME is unset,
// empty or not absolute.
std::filesystem::path HomeTrashFolder();

// Moves `path` (a file or a folder) into the home trash, or, when it lies on another file system,
// into that file system's "$topdir/.Trash-$UID", under a name not taken there ("NAME",
// "NAME.2"...). Returns false, leaving the file where it is, when it cannot be moved; errno then
// says why.
bool MoveToTrash(const std::filesystem::path& path);

}  // namespace lorvane
