// lorvane-cli killed (SIGKILL) at random moments, hundreds of times: the rule file, the chapter
// files and the book are always whole, old or new, and the next run resumes where the killed one
// stopped. Also a run on a disk that is full.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/cli_process.h"
#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/download/chapter_checks.h"
#include "core/download/chapter_text.h"
#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/file_size_limit.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::CliProcess;
using testing::FileSizeLimit;
using testing::Page;
using testing::TemporaryWorkDir;
using testing::TestSite;

constexpr int kChapters = 12;
constexpr int kKills = 200;
const std::string kListPath = "/book/index.html";
const std::filesystem::path kRuleFile = "下载配置.xml";
const std::filesystem::path kBookFolder = "书名";
const std::filesystem::path kBook = "书名(某人).txt";

std::string ChapterTitle(int number) {
    return Gbk("第") + std::to_string(number) + Gbk("章");
}

// A few kilobytes, so that writing a chapter or the book takes a moment.
std::string ChapterBody(int version, int number) {
    std::string body = Gbk("版") + std::to_string(version) + Gbk("，第") + std::to_string(number);
    for (int line = 0; line < 80; ++line) body += Gbk("<br />　　正文正文正文正文正文正文");
    return body;
}

std::string ChapterFile(int version, int number) {
    return ChapterFileText(ChapterTitle(number), ChapterBody(version, number));
}

std::string Book(int version) {
    std::string book;
    for (int number = 1; number <= kChapters; ++number) {
        book += ChapterFile(version, number) + (number < kChapters ? "\r\n\r\n" : "");
    }
    return book;
}

// The chapter files the book's index vouches for, by row number, with the inode each has. A file
// written just before a kill, whose entry the index did not get, is fetched again.
std::map<int, ino_t> SavedChapterFiles() {
    std::map<int, ino_t> files;
    const std::optional<BookIndex> index = ReadBookIndex(kBookFolder);
    if (!index) return files;
    for (const auto& [number, chapter] : index->chapters) {
        struct stat status {};
        const std::filesystem::path file = ChapterFileInFolder(kBookFolder, number - 1);
        if (HoldsIndexedChapter(kBookFolder, number, chapter, ChapterTitleLine) &&
            ::stat(file.c_str(), &status) == 0) {
            files[number] = status.st_ino;
        }
    }
    return files;
}

class CliCrashTest : public ::testing::Test {
  protected:
    // The page layout of the default rule "零点看书", which the runs use whatever the site.
    void ServeBook(int version) {
        std::string list = Gbk("<html><h1>书名</h1><p>作者：某人</p><dl>");
        for (int number = 1; number <= kChapters; ++number) {
            const std::string page = std::to_string(number) + ".html";
            list += "<dd><a href=\"" + page + "\">" + ChapterTitle(number) + "</a></dd>";
            site_.Serve("/book/" + page,
                        Page("<div id=\"content\">" + ChapterBody(version, number) + "</div>"));
        }
        site_.Serve(kListPath, Page(list + "</dl></html>"));
    }

    CliProcess Start() {
        return CliProcess({"--rule", "零点看书", "--jobs", "4", site_.Address(kListPath)},
                          workDir_.Path());
    }

    // Every file is whole: the rule file and the phrase file are missing or the default ones, each
    // chapter file is the one of `version`, the book's index reads as one, the book is missing or
    // of `version` or of the version before. Temporary files of killed writers may lie about.
    // Returns how many.
    int ExpectWholeFiles(int version, const std::string& when) {
        int temporaries = 0;
        for (const std::filesystem::path& folder : {std::filesystem::path("."), kBookFolder}) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                const std::filesystem::path name = entry.path().filename();
                const std::string bytes = ReadWholeFile(entry.path()).value_or("<folder>");
                if (TemporaryFileOwner(name.native())) {
                    ++temporaries;
                } else if (folder == kBookFolder && name == BookIndexPath({})) {
                    EXPECT_TRUE(ParseBookIndex(bytes)) << when << ": " << bytes;
                } else if (folder == kBookFolder) {
                    const int number = std::stoi(name.stem());
                    EXPECT_EQ(bytes, ChapterFile(version, number)) << when << ": " << name;
                } else if (name == kRuleFile) {
                    EXPECT_EQ(bytes, DefaultRuleText()) << when;
                } else if (name == BlockPhraseFilePath()) {
                    EXPECT_EQ(ReadBlockPhrases(name), DefaultBlockPhrases()) << when;
                } else if (name == kBook) {
                    EXPECT_TRUE(bytes == Book(version) || bytes == Book(version - 1))
                        << when << ": a book of " << bytes.size() << " bytes";
                } else {
                    EXPECT_EQ(name, kBookFolder) << when;
                }
            }
        }
        return temporaries;
    }

    TemporaryWorkDir workDir_;
    TestSite site_;
};

TEST_F(CliCrashTest, KilledRunsLeaveWholeFilesAndTheNextRunResumes) {
    // One whole run first, to learn how long a run takes; the kills fall within that time.
    ServeBook(0);
    const auto start = std::chrono::steady_clock::now();
    CliProcess first = Start();
    ASSERT_EQ(first.Wait(), 0) << first.Stderr();
    const auto runTime = std::chrono::steady_clock::now() - start;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> moment(0, runTime / std::chrono::microseconds(1));

    int kills = 0;
    int temporaries = 0;
    for (int version = 1; kills < kKills; ++version) {
        // A new version of the book: its chapters are fetched afresh and the book on disk is the
        // old one until the new one replaces it. The rule file is written anew too.
        ServeBook(version);
        std::filesystem::remove_all(kBookFolder);
        std::filesystem::remove(kRuleFile);
        for (;;) {
            const std::map<int, ino_t> savedBefore = SavedChapterFiles();
            CliProcess cli = Start();
            if (kills < kKills) {
                // Not a wait for anything: the moment of the kill is what the test varies.
                std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
                cli.Signal(SIGKILL);
            }
            const int status = cli.Wait();
            const std::string when = "version " + std::to_string(version) + ", kill " +
                                     std::to_string(kills) + ", status " + std::to_string(status);
            temporaries += ExpectWholeFiles(version, when);
            if (status == 128 + SIGKILL) {
                ++kills;
                continue;
            }
            // The run that got to its end took the chapters saved before as they were, and wrote
            // the book; the temporaries that killed runs left are gone.
            ASSERT_EQ(status, 0) << when << "\n" << cli.Stderr();
            const std::map<int, ino_t> saved = SavedChapterFiles();
            for (const auto& [number, inode] : savedBefore) {
                EXPECT_EQ(saved.at(number), inode)
                    << when << ": chapter " << number << " was fetched again";
            }
            EXPECT_EQ(saved.size(), static_cast<size_t>(kChapters)) << when;
            EXPECT_EQ(ReadWholeFile(kBook), Book(version)) << when;
            EXPECT_EQ(ExpectWholeFiles(version, when), 0) << when;
            break;
        }
        if (HasFailure()) break;
    }
    std::cout << kills << " runs killed; " << temporaries
              << " temporary files seen after a kill, all removed by the next run\n";
}

TEST_F(CliCrashTest, ARunOnAFullDiskFailsAndKeepsWhatWasThere) {
    ServeBook(1);
    ASSERT_EQ(Start().Wait(), 0);
    ServeBook(2);
    std::filesystem::remove_all(kBookFolder);
    {
        // No file may grow past 1 KiB: not one chapter can be saved, and the run stops at the
        // first rather than take the disk for the site refusing.
        FileSizeLimit fullDisk(1024);
        CliProcess cli = Start();
        EXPECT_EQ(cli.Wait(), 1);
        EXPECT_NE(cli.Stderr().find("stopped: cannot write '书名/"), std::string::npos)
            << cli.Stderr();
        EXPECT_NE(cli.Stderr().find("(File too large). The 0 chapters saved are kept in '书名'"),
                  std::string::npos)
            << cli.Stderr();
    }
    EXPECT_EQ(ExpectWholeFiles(2, "after the full disk"), 0);
    EXPECT_EQ(ReadWholeFile(kBook), Book(1));

    // The chapters saved, but no room for the book: the old book stays.
    ASSERT_EQ(Start().Wait(), 0);
    ServeBook(3);
    std::filesystem::remove_all(kBookFolder);
    ASSERT_EQ(
        CliProcess({"--no-merge", "--rule", "零点看书", site_.Address(kListPath)}, workDir_.Path())
            .Wait(),
        0);
    {
        FileSizeLimit fullDisk(Book(3).size() / 2);
        CliProcess cli = Start();
        EXPECT_EQ(cli.Wait(), 1);
        EXPECT_NE(cli.Stderr().find("could not be written"), std::string::npos) << cli.Stderr();
    }
    EXPECT_EQ(ReadWholeFile(kBook), Book(2));
    EXPECT_EQ(ExpectWholeFiles(3, "after the book could not be written"), 0);
}

}  // namespace
}  // namespace lorvane
