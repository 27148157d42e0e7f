// What the bookshelf's tests share: four serialised books on three loopback sites, as a reader has
// them after a first download (one site will add chapters at the end of one book and in the
// middle of another, one has a book with nothing new, one will refuse every request), every file
// of a folder to compare before and after, and the book a first download gives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/download/book_run.h"
#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "support/rule_test_support.h"
#include "support/serial_book.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane::testing {

// Every file under `folder` and its bytes.
inline std::map<std::filesystem::path, std::string> FilesUnder(
    const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path()] = ReadWholeFile(entry.path()).value();
    }
    return files;
}

struct ShelfSites {
    // The default rules and one for the loopback sites (all on 127.0.0.1: one rule), in the
    // working directory's rule file.
    void WriteRuleFile() const {
        EnsureRuleFile();
        ASSERT_EQ(AddRule(LoopbackSiteRule(first.Root())), AddRuleResult::kAdded);
    }

    // The merged book of a first download of the list the book's site shows now.
    std::string FreshBook(const SerialBook& book) const {
        TemporaryWorkDir fresh;
        WriteRuleFile();
        BookRunRequest request;
        request.listAddress = book.ListAddress();
        WorkerPool pool;
        const BookRunReport report = RunBook(pool, request);
        EXPECT_EQ(report.status, BookRunStatus::kMerged);
        return ReadWholeFile(report.bookFile).value_or("<missing>");
    }

    // The lists after the first download of ten chapters each: three chapters added at the end of
    // one book, two in the middle of another, nothing new in the third, and the fourth's site
    // refusing every request.
    void ChangeTheSites() {
        atEnd.Publish(kAtEndLater);
        inMiddle.Publish(kInMiddleLater);
        unchanged.Publish(Ids(1, 10));
        refusing.RefuseAfter(0, Reply{403, "forbidden", {}});
    }
    static inline const std::vector<int> kAtEndLater = Ids(1, 13);
    static inline const std::vector<int> kInMiddleLater =
        Joined({Ids(1, 4), {101, 102}, Ids(5, 10)});

    TestSite first;
    TestSite second;
    TestSite refusing;
    SerialBook atEnd{first, "/a/", Gbk("甲"), Gbk("甲书")};
    SerialBook inMiddle{first, "/b/", Gbk("乙"), Gbk("乙书")};
    SerialBook unchanged{second, "/c/", Gbk("丙"), Gbk("丙书")};
    SerialBook refused{refusing, "/d/", Gbk("丁"), Gbk("丁书")};
};

// A fixture with a fresh work folder holding the sites' rule, and the sites and their books.
class ShelfSitesTest : public ::testing::Test {
  protected:
    void SetUp() override { sites_.WriteRuleFile(); }

    TemporaryWorkDir workDir_;
    ShelfSites sites_;
    TestSite& first_ = sites_.first;
    TestSite& second_ = sites_.second;
    TestSite& refusing_ = sites_.refusing;
    SerialBook& atEnd_ = sites_.atEnd;
    SerialBook& inMiddle_ = sites_.inMiddle;
    SerialBook& unchanged_ = sites_.unchanged;
    SerialBook& refused_ = sites_.refused;
};

}  // namespace lorvane::testing
