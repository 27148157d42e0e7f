/*
 * Tests HomeTrashFolder and MoveToTrash. ScopedVariable sets HOME or XDG_DATA_HOME for one scope
 * and restores it, so the tests do not leak environment into one another. The move test checks the
 * freedesktop trash layout: moved items under files, a .trashinfo record under info, the trash
 * folder's permissions, and renaming when a name is already taken.
 */
#include "core/files/trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/files/file_io.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::TemporaryWorkDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
  public:
    // The old value is saved before it is overwritten. A variable that was unset leaves old_
    // empty, so the destructor unsets it rather than leave an empty value behind.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // This holds the caller's pointer; the callers pass string literals, which outlive the object.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Trash, HomeTrashFollowsXdgDataHome) {
    ScopedVariable home("HOME", "/home/reader");
    {
        ScopedVariable data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(HomeTrashFolder(), "/data/Trash");
    }
    // An empty or relative XDG_DATA_HOME is ignored in favour of HOME/.local/share.
    for (const char* unusable : {"", "relative/data"}) {
        ScopedVariable data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(HomeTrashFolder(), "/home/reader/.local/share/Trash") << unusable;
    }
}

TEST(Trash, MovesFilesAndFoldersWithWhereAndWhenTheyWere) {
    TemporaryWorkDir dir;
    // The data folder does not exist yet: the trash is made, with its parents.
    const std::filesystem::path trash = dir.Root() / "data" / "Trash";
    ScopedVariable data("XDG_DATA_HOME", (dir.Root() / "data").string());
    std::filesystem::create_directory("书名");
    ASSERT_TRUE(WriteFileAtomically("书名/1.txt", "one"));
    ASSERT_TRUE(WriteFileAtomically("书名 (某人).txt", "book"));

    ASSERT_TRUE(MoveToTrash("书名"));
    ASSERT_TRUE(MoveToTrash("书名 (某人).txt"));
    EXPECT_FALSE(std::filesystem::exists("书名"));
    EXPECT_EQ(ReadWholeFile(trash / "files" / "书名" / "1.txt"), "one");
    EXPECT_EQ(ReadWholeFile(trash / "files" / "书名 (某人).txt"), "book");
    // Path is the absolute original location with the name percent-encoded byte by byte in UTF-8,
    // for example a space as %20 and the parentheses as %28 and %29. DeletionDate has the form
    // yyyy-mm-ddThh:mm:ss with no zone.
    const std::string info = ReadWholeFile(trash / "info" / "书名 (某人).txt.trashinfo").value();
    const std::string where = (dir.Path() / "").string();
    EXPECT_TRUE(std::regex_match(
        info, std::regex("\\[Trash Info\\]\nPath=" + where +
                         "%E4%B9%A6%E5%90%8D%20%28%E6%9F%90%E4%BA%BA%29\\.txt\n"
                         "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
    // The trash folder that MoveToTrash creates has mode 0700, open only to its owner.
    EXPECT_EQ(std::filesystem::status(trash).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A second book of the name takes the next free name.
    std::filesystem::create_directory("书名");
    ASSERT_TRUE(MoveToTrash("书名"));
    EXPECT_TRUE(std::filesystem::is_directory(trash / "files" / "书名.2"));
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "书名.2.trashinfo"));

    // What is not there is not moved, and leaves nothing in the trash.
    EXPECT_FALSE(MoveToTrash("missing"));
    // There are three records, for the folder, the book file and the renamed second folder, and
    // the failed move added none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(trash / "info"),
                            std::filesystem::directory_iterator()),
              3);
}

}  // namespace
}  // namespace lorvane
