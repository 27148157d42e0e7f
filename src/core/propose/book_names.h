// The title and author patterns of a proposal, and the name a proposed rule goes by.
//
// The title comes from the page's <meta property="og:novel:book_name"> when it has one, else from
// a heading that the page's <title> repeats, else from a heading right before the author's label
// (or an element whose class or id says title, name or book), else from the first <h1>, og:title,
// the <title> itself or, when nothing else names the book, the page's most prominent heading; the
// author from og:novel:author, else from a text such as "作者：" (blanks and "&nbsp;"
// allowed between the characters) and what follows it, in the same text or the next one, else
// from a credit such as "某某 著", else from an element whose class or id says author. Each
// pattern is the markup before the name, taken back tag by tag until the pattern's first match
// on the page gives the name, as the chapter list fetch takes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

class HtmlPage;

struct NamePattern {
    std::string pattern;
    std::string value;  // what the chapter list fetch takes with the pattern (GBK)
};

// The book's title; nothing when the page names none that a pattern finds. Author labels before
// `listStart` (where the chapter list begins) are tried first, as for the author.
std::optional<NamePattern> ProposeTitlePattern(const HtmlPage& page, size_t listStart);

// The book's author. Labels before `listStart` are tried first: the book's own details come
// before its chapters, other books' after.
std::optional<NamePattern> ProposeAuthorPattern(const HtmlPage& page, size_t listStart);

// The site's name for a new rule: og:site_name, else the part of the page's <title> that does
// not hold the book's title (its last part), else the host of `listAddress`. It can always be
// stored as a rule's name.
std::string ProposeSiteName(const HtmlPage& page, std::string_view bookTitle,
                            std::string_view listAddress);

}  // namespace lorvane
