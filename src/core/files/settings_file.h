// The window's own choices kept between starts ("同时生成EPUB"), in "lorvane设置.ini" in the
// working directory: one "key=value" line each, UTF-8. The rules stay in the rule file.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace lorvane {

std::filesystem::path DefaultSettingsFilePath();

// Every "key=value" line of the file; lines without "=" are passed over. Empty when the file is
// missing.
std::map<std::string, std::string> ReadSettings(
    const std::filesystem::path& file = DefaultSettingsFilePath());

// Sets one key, keeping the others, and writes the file atomically; false when it could not be
// written. Keys hold no "=" and neither keys nor values hold line breaks.
bool WriteSetting(std::string_view key, std::string_view value,
                  const std::filesystem::path& file = DefaultSettingsFilePath());

}  // namespace lorvane
