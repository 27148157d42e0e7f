// Whole-file reads and writes. Every file the program rewrites goes through WriteFileAtomically, so
// that a crash, a full disk or a failed write never leaves a half-written file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. Returns false, and
// leaves any old file untouched, when any step fails.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` as a new file; false when the file exists already or cannot be written.
bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lorvane
