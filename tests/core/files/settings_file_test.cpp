/*
 * Tests settings round-tripping through the default settings file. A later write of a key replaces
 * its value, keys are written sorted as key=value lines, and a value may itself contain "=". A
 * hand-edited file with CRLF line ends, comments, blank lines and a line without "=" is read
 * leniently.
 */
#include "core/files/settings_file.h"

#include <gtest/gtest.h>

#include "core/files/file_io.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using Settings = std::map<std::string, std::string>;

TEST(SettingsFile, KeepsEveryKeyAcrossWritesAndReadsWhatAHandLeft) {
    testing::TemporaryWorkDir dir;
    EXPECT_EQ(ReadSettings(), Settings{});

    ASSERT_TRUE(WriteSetting("epub", "1"));
    ASSERT_TRUE(WriteSetting("other", "a=b"));
    ASSERT_TRUE(WriteSetting("epub", "0"));
    EXPECT_EQ(ReadSettings(), (Settings{{"epub", "0"}, {"other", "a=b"}}));
    EXPECT_EQ(ReadWholeFile(DefaultSettingsFilePath()).value(), "epub=0\nother=a=b\n");

    // Edited by hand on another system: line breaks with carriage returns, stray lines.
    ASSERT_TRUE(WriteFileAtomically(DefaultSettingsFilePath(), "# note\r\nepub=1\r\n\r\nbroken"));
    EXPECT_EQ(ReadSettings(), (Settings{{"epub", "1"}}));

    // A path in a folder that does not exist fails rather than creating the folder.
    EXPECT_FALSE(WriteSetting("epub", "1", "missing/lorvane设置.ini"));
}

}  // namespace
}  // namespace lorvane
