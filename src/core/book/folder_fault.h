// Why a book folder could not be put in order for a run over a new chapter list. Nothing is
// downloaded into such a folder; the window and the command line say what is wrong with it.
#pragma once

#include <filesystem>

namespace lorvane {

struct FolderFault {
    enum class Kind {
        kNone,
        kJournalUnreadable,  // the rename journal cannot be read
        kJournalDamaged,     // the rename journal is not one this program writes
        kJournalOutside,     // the rename journal names a path outside the book folder (`file`)
        kRenameFailed,       // a rename or copy of the journal failed (`file`: its source)
        kIndexUnreadable,    // the book's index cannot be read
        kIndexUnwritable,    // the book's index cannot be written
    };
    Kind kind = Kind::kNone;
    std::filesystem::path file;  // the file concerned: the journal, the index or a chapter file
    int systemError = 0;         // why the system refused, an errno value; 0 when it did not

    bool operator==(const FolderFault&) const = default;
};

}  // namespace lorvane
