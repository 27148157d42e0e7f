// lorvane-cli against a book whose chapter pages go wrong in every way a site's can (see
// support/faulty_book.h): the run ends by its own time limits, every good chapter is saved, every
// faulty one is listed as failed and left without a file, nothing is written outside the working
// folder, and memory stays bounded; once the site mends, a second run completes the book.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "app/cli_process.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/faulty_book.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::FaultyBook;
using Outcome = FaultyBook::Outcome;

// Far above a run's own limits: only a hang reaches it.
constexpr std::chrono::seconds kGuard{120};
// The bomb inflates to 1 GiB; a run keeps at most a few pages of 2 MiB at once.
constexpr long kMostMemoryKb = 300 * 1024;

// Every name below `folder`, as paths relative to it.
std::set<std::string> NamesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// Names in the system's temporary folder that the hostile titles would make.
std::set<std::string> HostileNamesInTemp() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lorvane-hostile", 0) == 0) names.insert(name);
    }
    return names;
}

class CliFaultTest : public ::testing::Test {
  protected:
    // A second at the most per page fetch, so stalls and trickles end fast.
    CliProcess Run() {
        return CliProcess({"--max-time", "1", "--jobs", "6", "--rule", FaultyBook::kRuleName,
                           site_.Address(FaultyBook::kListPath)},
                          workDir_.Path());
    }
    fs::path ChapterFile(int number) const {
        return workDir_.Path() / "书名" / (std::to_string(number) + ".txt");
    }
    std::string Saved(int number) const {
        return ReadWholeFile(ChapterFile(number)).value_or("<missing>");
    }
    // The line of the failed-chapter list that names the chapter.
    static std::string FailedLine(int number) {
        const std::string n = std::to_string(number);
        return "  " + n + "  第" + n + "章  " + n + ".html  (";
    }

    // Nothing beside the working folder but the captured output of the runs, and nothing in the
    // temporary folder that the titles would name.
    void ExpectNothingWrittenOutside() {
        std::set<std::string> beside = NamesBelow(workDir_.Root());
        std::erase_if(beside, [](const std::string& name) { return name.rfind("work", 0) == 0; });
        EXPECT_EQ(beside, (std::set<std::string>{"cli.stderr", "cli.stdout"}));
        EXPECT_EQ(HostileNamesInTemp(), hostileNamesBefore_);
    }

    testing::TemporaryWorkDir workDir_;
    testing::TestSite site_;
    FaultyBook book_{site_};
    const std::set<std::string> hostileNamesBefore_ = HostileNamesInTemp();
};

TEST_F(CliFaultTest, FaultyPagesFailAloneAndASecondRunCompletesTheBook) {
    const auto start = std::chrono::steady_clock::now();
    CliProcess first = Run();
    EXPECT_EQ(first.Wait(kGuard), 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string said = first.Stderr();
    std::cout << "first run: " << seconds << " s, peak memory " << first.PeakMemoryKb() / 1024
              << " MiB\n";
    EXPECT_LT(first.PeakMemoryKb(), kMostMemoryKb);
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_EQ(said.find('\a'), std::string::npos);

    for (int number = 1; number <= book_.Chapters(); ++number) {
        const bool listed = said.find(FailedLine(number)) != std::string::npos;
        EXPECT_EQ(book_.Misjudged(number, listed, ReadWholeFile(ChapterFile(number))), "")
            << "chapter " << number << ": " << book_.Fault(number);
    }
    EXPECT_FALSE(fs::exists(workDir_.Path() / "书名(某人).txt"));
    ExpectNothingWrittenOutside();

    book_.ServeGoodPages();
    CliProcess second = Run();
    ASSERT_EQ(second.Wait(kGuard), 0) << second.Stderr();
    std::string book;
    for (int number = 1; number <= book_.Chapters(); ++number) {
        // The pages that failed are the good ones now; the others were saved before and kept.
        const Outcome expected = book_.Expected(number);
        if (expected != Outcome::kSavedUnderTitle && expected != Outcome::kSavedConverted) {
            EXPECT_EQ(Saved(number), book_.SavedFile(number)) << number;
        }
        book += (number > 1 ? "\r\n\r\n" : "") + Saved(number);
    }
    EXPECT_EQ(ReadWholeFile(workDir_.Path() / "书名(某人).txt"), book);
    ExpectNothingWrittenOutside();
}

}  // namespace
}  // namespace lorvane
