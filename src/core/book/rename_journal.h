// Renaming many files of one folder so that an interruption at any point (a crash, a power cut)
// loses and overwrites nothing, and the next attempt finishes the job. The plan is written to a
// journal file first; then every file to move is renamed to a temporary name of its own, the
// journal notes that, then each goes from its temporary name to its new one (never replacing a
// file), copies are made, a prepared file is put in place of the one it replaces, and the journal
// is removed. Each step can be made again, so whoever finds the journal carries it on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lorvane {

struct FileMove {
    std::filesystem::path from;  // relative to the folder
    std::filesystem::path to;
    bool operator==(const FileMove&) const = default;
};

struct RenamePlan {
    std::vector<FileMove> moves;   // every `to` is free once every `from` has gone
    std::vector<FileMove> copies;  // made after the moves, from a file's new name
    // A file put in place at the end from the file PreparedFileName(replaced) written beforehand.
    std::filesystem::path replaced;
    bool operator==(const RenamePlan&) const = default;
};

// The journal file of a folder.
std::filesystem::path RenameJournalPath(const std::filesystem::path& folder);
// The temporary name a file has between the two rounds of renames.
std::filesystem::path MovingName(const std::filesystem::path& from);
// Where the file that replaces `replaced` waits: "<replaced>.new".
std::filesystem::path PreparedFileName(const std::filesystem::path& replaced);

std::string FormatRenameJournal(const RenamePlan& plan, bool secondRound);
std::optional<RenamePlan> ParseRenameJournal(std::string_view text, bool& secondRound);

// Writes the journal and carries the plan out. False when a step failed; the journal then stays,
// for the next attempt. `stepLimit` ends the work, as a crash would, after that many file
// operations (for tests of interrupted runs); negative: no limit.
bool CarryOutRenames(const std::filesystem::path& folder, const RenamePlan& plan,
                     int stepLimit = -1);

// Finishes the journal an interrupted attempt left in the folder. True when there was none or it
// has been carried out.
bool FinishInterruptedRenames(const std::filesystem::path& folder, int stepLimit = -1);

}  // namespace lorvane
