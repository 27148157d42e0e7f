// A book on a TestSite whose chapter pages go wrong each in a way real sites do: cut transfers,
// stalls, a trickle, error and throttling statuses, an empty page, damaged and bomb gzip bodies,
// broken UTF-8, a huge header block, redirect loops and redirects off the web. Its chapter list
// has hostile titles too (path steps, control characters, terminal escapes, a very long one), on
// chapters whose pages are good. The list and the chapter pages fit the default rule "零点看书".
// At most nine chapters fail, one short of the run of failures after which a run pauses itself
// (BookRunRequest::failuresBeforePause), whatever order they fail in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/test_site.h"

namespace lorvane::testing {

class FaultyBook {
  public:
    // What a run should make of a chapter.
    enum class Outcome {
        kSaved,            // its file is SavedFile
        kSavedUnderTitle,  // a hostile title: its file ends with a line break and the Body
        kSavedConverted,   // broken UTF-8: its file starts with SavedFile, "?" for what is broken
        kFailed,           // listed as failed, no file
        kFailedOrSaved,    // either, as a client may or may not take the page
    };

    static constexpr const char* kListPath = "/book/index.html";
    static constexpr const char* kRuleName = "零点看书";

    // Serves the list, and every chapter page with its fault.
    explicit FaultyBook(TestSite& site);

    int Chapters() const { return static_cast<int>(chapters_.size()); }
    // The title in the list (GBK), what goes wrong with the chapter (for messages), and what a
    // run should make of it.
    const std::string& Title(int number) const { return Chapter(number).title; }
    const std::string& Fault(int number) const { return Chapter(number).fault; }
    Outcome Expected(int number) const { return Chapter(number).outcome; }
    std::string Path(int number) const { return "/book/" + std::to_string(number) + ".html"; }

    // The chapter's text as its good page holds it (GBK), and the chapter file saved from it.
    std::string Body(int number) const;
    std::string SavedFile(int number) const;

    // What is wrong with how a run left the chapter: marked failed or not, with this file (none:
    // no file); empty when the run did right by it.
    std::string Misjudged(int number, bool failed, const std::optional<std::string>& file) const;

    // From now on every chapter page is good.
    void ServeGoodPages();

  private:
    struct Entry {
        std::string title;
        std::string fault;
        Outcome outcome;
        std::vector<Reply> replies;  // one per attempt, the last repeated
    };
    const Entry& Chapter(int number) const { return chapters_.at(number - 1); }
    Reply GoodPage(int number) const;

    TestSite& site_;
    std::vector<Entry> chapters_;
};

}  // namespace lorvane::testing
