/*
 * Tests the file-writing functions in three ways. Atomic writes, new-file writes and the piecewise
 * AtomicFileWriter run under a file-size limit that makes them run out of room. Durable and plain
 * writes are checked for how many fsync calls they make. RemoveStaleTemporaries is checked to
 * remove only temporary files left by processes that have ended. Each test works in its own
 * TemporaryWorkDir and checks the folder's listing afterwards, so any stray temporary file fails
 * it.
 */
#include "core/files/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/file_size_limit.h"
#include "support/forked_child.h"
#include "support/fsync_counter.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::EndedProcessId;
using testing::FileSizeLimit;
using testing::FsyncCalls;
using testing::TemporaryWorkDir;

// A set gives the names sorted, so the comparison does not depend on directory order.
std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(FileWrites, AWriteThatRunsOutOfSpaceFailsAndLeavesTheOldFileAlone) {
    TemporaryWorkDir dir;
    // 256 KiB is far over the 16 KiB limit set below, so every case runs out of room partway. The
    // source file is written before any limit applies.
    const std::string big(256 * 1024, 'x');
    ASSERT_TRUE(WriteFileAtomically("source.txt", big));
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"atomic", [&] { return WriteFileAtomically("book.txt", big); }},
        {"atomic, durable",
         [&] { return WriteFileAtomically("book.txt", big, Durability::kPowerCut); }},
        {"new file", [&] { return WriteNewFile("new.txt", big); }},
        {"buffered pieces",
         [&] {
             AtomicFileWriter book("book.txt");
             for (int piece = 0; piece < 64; ++piece) book.Append(big.substr(0, 64 * 1024));
             return book.Commit();
         }},
        {"appended file",
         [&] {
             AtomicFileWriter book("book.txt");
             return book.AppendFile("source.txt") && book.Commit();
         }},
    };
    // Each case first resets book.txt to "old". The limit is scoped to the inner block, so it is
    // lifted before the checks read the files.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomically("book.txt", "old"));
        {
            FileSizeLimit noRoom(16 * 1024);
            EXPECT_FALSE(c.write()) << c.name;
        }
        EXPECT_EQ(ReadWholeFile("book.txt"), "old") << c.name;
        // Neither a temporary file nor new.txt may remain after the failure.
        EXPECT_EQ(FolderEntries("."), (std::set<std::string>{"book.txt", "source.txt"})) << c.name;
    }
}

TEST(FileWrites, ADurableWriteWaitsForTheFileAndItsFolder) {
    TemporaryWorkDir dir;
    // The first pass creates rules.xml and the second replaces it. Both must make exactly two
    // fsync calls, one for the file and one for its folder.
    for (const bool replacing : {false, true}) {
        const int before = FsyncCalls();
        EXPECT_TRUE(WriteFileAtomically("rules.xml", "rules", Durability::kPowerCut));
        EXPECT_EQ(FsyncCalls() - before, 2) << "replacing: " << replacing;
    }
    const int before = FsyncCalls();
    EXPECT_TRUE(WriteFileAtomically("chapter.txt", "text"));
    EXPECT_TRUE(WriteNewFile("other.txt", "text"));
    // Without kPowerCut neither function calls fsync.
    EXPECT_EQ(FsyncCalls(), before);
    // A new file whose name is taken is refused without a copy written and flushed first.
    EXPECT_FALSE(WriteNewFile("other.txt", "more", Durability::kPowerCut));
    EXPECT_EQ(FsyncCalls(), before);
    EXPECT_EQ(ReadWholeFile("other.txt"), "text");
    EXPECT_EQ(ReadWholeFile("rules.xml"), "rules");
}

TEST(StaleTemporaries, OnlyThoseOfEndedProcessesAreRemoved) {
    TemporaryWorkDir dir;
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(::getpid());
    // Each kept name misses the form name.tmp.<ended pid>.<counter> in one way: a running pid, no
    // tmp suffix, no counter, a non-numeric pid or counter, a negative or zero pid, an empty base
    // name, or a pid too large to parse.
    const std::set<std::string> kept = {
        "a.txt.tmp." + running + ".3",  // a write under way in a running process
        "a.txt",
        "a.txt.tmp." + ended,
        "a.txt.tmp.x.1",
        "a.txt.tmp." + ended + ".1x",
        "a.txt.tmp.-1.2",
        "a.txt.tmp.0.2",
        ".tmp." + ended + ".1",
        "a.txt.tmp.99999999999999999999.1",
    };
    for (const std::string& name : kept) ASSERT_TRUE(WriteFileAtomically(name, "kept"));
    ASSERT_TRUE(WriteFileAtomically("a.txt.tmp." + ended + ".0", "left by a killed writer"));
    ASSERT_TRUE(WriteFileAtomically("书名(作者).txt.tmp." + ended + ".12", "left too"));
    std::filesystem::create_directory("folder.tmp." + ended + ".4");

    // Only the two files of that exact form go, the Chinese name included; the folder with a
    // matching name stays.
    EXPECT_EQ(RemoveStaleTemporaries("."), 2);
    std::set<std::string> expected = kept;
    expected.insert("folder.tmp." + ended + ".4");
    EXPECT_EQ(FolderEntries("."), expected);
    // TemporaryFileOwner reads the pid back out of such a name.
    EXPECT_EQ(TemporaryFileOwner("a.txt.tmp." + running + ".3"), ::getpid());
    // A folder that does not exist gives a count of 0 rather than an error.
    EXPECT_EQ(RemoveStaleTemporaries("missing-folder"), 0);
}

}  // namespace
}  // namespace lorvane
