#include "core/files/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/work_dir.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryWorkDir;

class WorkFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(home_);
        fs::create_directories(terminal_);
    }

    TemporaryWorkDir temp_;
    const fs::path home_ = temp_.Root() / "home";
    const fs::path terminal_ = temp_.Root() / "terminal";
};

TEST_F(WorkFolderTest, HomeAndRootMoveToTheHomeWorkFolderAndOtherFoldersStay) {
    const fs::path homeFolder = home_ / "Lorvane";
    struct Case {
        fs::path current;
        std::optional<fs::path> expected;
    };
    // The home folder spelt with "." must compare as the same folder, so the check is by folder
    // and not by string. An empty current path stands for a folder that no longer exists.
    const Case cases[] = {
        {home_, homeFolder}, {home_ / ".", homeFolder},  // the same folder, spelt otherwise
        {"/", homeFolder},   {terminal_, std::nullopt},
        {"", homeFolder},  // the current folder is gone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseWorkFolder(std::nullopt, c.current, home_), c.expected) << c.current;
    }
    // A folder asked for wins wherever the program starts; without a home folder it stays put.
    EXPECT_EQ(ChooseWorkFolder(fs::path("books"), home_, home_), fs::path("books"));
    // With an empty home folder there is nowhere to move to, so nullopt keeps the current folder.
    EXPECT_EQ(ChooseWorkFolder(std::nullopt, "/", ""), std::nullopt);
}

TEST_F(WorkFolderTest, UnwritableCurrentFolderMovesToTheHomeWorkFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to any folder";
    // 0555 removes write permission from the terminal folder. The permission is put back
    // afterwards so the temporary root can be removed.
    ASSERT_EQ(::chmod(terminal_.c_str(), 0555), 0);
    EXPECT_EQ(ChooseWorkFolder(std::nullopt, terminal_, home_), home_ / "Lorvane");
    ::chmod(terminal_.c_str(), 0755);
}

TEST_F(WorkFolderTest, EnteringMakesTheFolderOrSaysWhyNot) {
    const fs::path nested = home_ / "Lorvane" / "books";
    // Missing parents are created as well, and nullopt means success.
    EXPECT_EQ(EnterWorkFolder(nested), std::nullopt);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), nested));

    const fs::path file = home_ / "taken";
    std::ofstream(file) << "x";
    // A path held by a file fails, the message quotes the path, and the current folder stays where
    // the previous call left it.
    const std::optional<std::string> error = EnterWorkFolder(file);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("'" + file.string() + "'"), std::string::npos) << *error;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), nested));
}

}  // namespace
}  // namespace lorvane
