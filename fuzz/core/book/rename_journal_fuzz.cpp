// A rename journal found in a book folder: whatever it says, finishing it touches nothing outside
// the folder, even with links in the folder that lead out, and a journal read back is written
// again as the same plan.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/book/rename_journal.h"
#include "core/files/file_io.h"
#include "fuzz_check.h"

namespace {

using namespace lorvane;
namespace fs = std::filesystem;

// Every entry below `folder`, links not followed: its kind, and a file's bytes.
std::map<std::string, std::string> Listing(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            entries[name] = ReadWholeFile(entry.path()).value_or("<unreadable>");
        } else {
            entries[name] = "folder";
        }
    }
    return entries;
}

// A sandbox of its own: "outside" beside the book folder, which holds chapters, a subfolder and
// two links that lead out.
struct Sandbox {
    fs::path root;
    fs::path outside;
    fs::path book;
    std::map<std::string, std::string> outsideBefore;

    Sandbox() {
        char name[] = "/tmp/rename-journal-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(name) != nullptr);
        root = name;
        outside = root / "outside";
        book = root / "book";
        fs::create_directory(outside);
        FUZZ_CHECK(WriteFileAtomically(outside / "secret.txt", "secret"));
        outsideBefore = Listing(root);
    }

    void ResetBook() {
        fs::remove_all(book);
        fs::create_directories(book / "sub");
        FUZZ_CHECK(WriteFileAtomically(book / "1.txt", "one"));
        FUZZ_CHECK(WriteFileAtomically(book / "2.txt", "two"));
        FUZZ_CHECK(WriteFileAtomically(book / "sub" / "3.txt", "three"));
        fs::create_directory_symlink(outside, book / "links");
        fs::create_symlink(outside / "secret.txt", book / "file-link");
    }

    ~Sandbox() { fs::remove_all(root); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox sandbox;
    const std::string_view journal(reinterpret_cast<const char*>(data), size);

    bool secondRound = false;
    if (const std::optional<RenamePlan> plan = ParseRenameJournal(journal, secondRound)) {
        bool roundAgain = !secondRound;
        FUZZ_CHECK(ParseRenameJournal(FormatRenameJournal(*plan, secondRound), roundAgain) == plan);
        FUZZ_CHECK(roundAgain == secondRound);
    }

    sandbox.ResetBook();
    FUZZ_CHECK(WriteFileAtomically(RenameJournalPath(sandbox.book), std::string(journal)));
    FinishInterruptedRenames(sandbox.book);
    fs::remove_all(sandbox.book);
    FUZZ_CHECK(Listing(sandbox.root) == sandbox.outsideBefore);
    return 0;
}
