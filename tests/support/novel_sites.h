// One book served in the markup of many families of real novel sites, for the tests of proposed
// rules: dl/dd lists under a block of the newest chapters, ul/li lists with single quotes, blanks
// around "=" and other books' chapters beside them, tables of full addresses, volumes with
// headings, paragraphs of links; titles in headings or only in og:meta, authors after "作者：";
// chapter text in a div with line breaks or in paragraphs, with scripts, ads and notices at its
// ends and navigation around it; GBK and UTF-8 pages. Each layout also says what a careful
// hand-written rule cuts from each chapter page, so that a test can check a proposed rule's book
// chapter for chapter.
#pragma once

#include <string>
#include <vector>

#include "support/test_site.h"

namespace lorvane::testing {

struct NovelChapter {
    std::string title;  // UTF-8, as the list shows it
    std::vector<std::string> paragraphs;
};

struct Novel {
    std::string title;  // UTF-8
    std::string author;
    std::vector<NovelChapter> chapters;
};

// A book of `chapters` chapters, each with a text of its own.
Novel SampleNovel(int chapters = 9);

struct NovelSite {
    std::string name;      // the family of markup, for test names
    std::string listPath;  // the chapter-list page
    // Serves the book's list and chapter pages on `site`. Gives, for each chapter in list order,
    // the text between where a careful rule's markers cut its page (GBK, as the fetch decodes).
    std::vector<std::string> (*serve)(TestSite& site, const Novel& novel);
};

// The layouts of sites a rule can be proposed for.
const std::vector<NovelSite>& NovelSites();

// A site whose chapter pages hold no text: a script writes it in.
std::vector<std::string> ServeScriptWrittenBook(TestSite& site, const Novel& novel);
inline constexpr const char* kScriptWrittenListPath = "/js-book/31/";

}  // namespace lorvane::testing
