// Where a reader finds what the program wrote: paths shown as the file manager shows them, and a
// folder opened in the desktop's file manager, as other Linux programs open one.
#pragma once

#include <QString>
#include <filesystem>

namespace lorvane {

// The path made absolute (the program's paths are relative to the work folder).
QString ShownPath(const std::filesystem::path& path);
// Opens the folder with the desktop's file manager (xdg-open through Qt).
void OpenFolder(const std::filesystem::path& folder);

}  // namespace lorvane
