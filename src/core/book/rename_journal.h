// Renaming many files of one folder so that an interruption at any point (a crash, a power cut)
// loses and overwrites nothing, and the next attempt finishes the job. The plan is written to a
// journal file first; then every file to move is renamed to a temporary name of its own, the
// journal notes that, then each goes from its temporary name to its new one (never replacing a
// file), copies are made, a prepared file is put in place of the one it replaces, and the journal
// is removed. Each step can be made again, so whoever finds the journal carries it on.
//
// Every path of a plan names a file inside the folder: a journal found in a folder may have been
// copied from elsewhere or edited by hand, and one that names anything else is refused whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/book/folder_fault.h"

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
// Nothing when the text is no journal of this program's.
std::optional<RenamePlan> ParseRenameJournal(std::string_view text, bool& secondRound);

// The first path of the plan that may lead out of `folder`, or nothing: an absolute path, one with
// a "." or ".." step, one through a link (or a file) where a subfolder should be, and a link to be
// copied (the copy would take the bytes of whatever it points at).
std::optional<std::filesystem::path> PathLeavingFolder(const std::filesystem::path& folder,
                                                       const RenamePlan& plan);

// Writes the journal and carries the plan out; kNone when done. When a step failed, the journal
// stays for the next attempt. `stepLimit` ends the work, as a crash would, after that many file
// operations (for tests of interrupted runs); negative: no limit.
FolderFault CarryOutRenames(const std::filesystem::path& folder, const RenamePlan& plan,
                            int stepLimit = -1);

// Finishes the journal an interrupted attempt left in the folder; kNone when there was none or it
// has been carried out. A journal that cannot be read, is damaged or names paths outside the
// folder is left as it is, with nothing moved.
FolderFault FinishInterruptedRenames(const std::filesystem::path& folder, int stepLimit = -1);

}  // namespace lorvane
