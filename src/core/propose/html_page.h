// A page's markup read with gumbo, an HTML5 parser: it recovers from broken markup as a browser
// does, and it gives the byte offset of every tag and text in the text it was given, so what a
// proposal takes from the markup stays exact page text.
//
// The page is GBK, gumbo reads UTF-8. It is given a stand-in of the same length: ASCII as it is,
// every two-byte GBK character as one two-byte UTF-8 character, a stray high byte as "?". Markup
// is ASCII and a GBK character never holds "<", ">", "=" or a quote, so the stand-in has the
// page's very structure, and every offset gumbo names is an offset into the page. Texts are read
// from the page itself, never from the stand-in, which must outlive the HtmlPage.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lorvane {

class HtmlPage {
  public:
    explicit HtmlPage(std::string_view gbkPage);
    ~HtmlPage();
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    std::string_view Text() const { return page_; }
    const GumboNode* Root() const;

    // `from` (the root when null) and every element and text below it, in page order, depth
    // first, without recursion (a hostile page may nest deeply). `visit` returns false to skip
    // the node's children.
    void Walk(const std::function<bool(const GumboNode&)>& visit,
              const GumboNode* from = nullptr) const;

    // Byte offsets in Text(). An element runs from its "<" (Start) past its start tag (OpenEnd)
    // and its content to its end tag (CloseStart; where it was closed when it has none) and past
    // that (End). A text's (or a comment's) runs from Start to CloseStart, which is also its End.
    size_t Start(const GumboNode& node) const;
    size_t OpenEnd(const GumboNode& node) const;
    size_t CloseStart(const GumboNode& node) const;
    size_t End(const GumboNode& node) const;
    std::string_view Slice(size_t begin, size_t end) const {
        return page_.substr(begin, end - begin);
    }
    // The element's start and end tags are in the page as written (not made up by the parser).
    bool Written(const GumboNode& node) const;
    bool HasEndTag(const GumboNode& node) const;

    // An attribute's value as the page writes it (quotes taken off, entities left alone); empty
    // when the element lacks it. `begin`, when given, gets the value's offset.
    std::string_view Attribute(const GumboNode& element, const char* name,
                               size_t* begin = nullptr) const;
    // The quote around an attribute's value: '"', '\'', or 0 when it has none.
    char AttributeQuote(const GumboNode& element, const char* name) const;

  private:
    const GumboAttribute* FindAttribute(const GumboNode& element, const char* name) const;
    size_t OffsetOf(const char* data) const { return static_cast<size_t>(data - standIn_.data()); }

    std::string_view page_;
    std::string standIn_;
    GumboOutput* output_ = nullptr;
};

// Whether the node is an element of that tag.
inline bool IsElement(const GumboNode& node, GumboTag tag) {
    return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == tag;
}
inline bool IsText(const GumboNode& node) {
    return node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_WHITESPACE ||
           node.type == GUMBO_NODE_CDATA;
}

}  // namespace lorvane
