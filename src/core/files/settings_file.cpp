/*
 * Keeps the window's settings as "key=value" lines. ReadSettings parses the whole file into a map
 * sorted by key, and WriteSetting reads that map, changes one key and rewrites every line through
 * WriteFileAtomically.
 */
#include "core/files/settings_file.h"

#include "core/files/file_io.h"

namespace lorvane {

std::filesystem::path DefaultSettingsFilePath() {
    return std::filesystem::path("lorvane设置.ini");
}

std::map<std::string, std::string> ReadSettings(const std::filesystem::path& file) {
    std::map<std::string, std::string> settings;
    // A missing or unreadable file reads as empty text, so the result is an empty map rather than
    // an error.
    const std::string text = ReadWholeFile(file).value_or(std::string());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // A CR before the LF is dropped, so "a=1\r\n" still gives the value "1".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c"; a key given twice
        // keeps its last value.
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            settings[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return settings;
}

bool WriteSetting(std::string_view key, std::string_view value, const std::filesystem::path& file) {
    std::map<std::string, std::string> settings = ReadSettings(file);
    settings[std::string(key)] = std::string(value);
    std::string text;
    // Lines come out in key order, not the file's order, and lines without "=" are not kept.
    for (const auto& [name, setting] : settings) text += name + "=" + setting + "\n";
    return WriteFileAtomically(file, text);
}

}  // namespace lorvane
