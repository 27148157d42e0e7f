#include "core/propose/html_page.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace lorvane {
namespace {

// The stand-in of a two-byte GBK character: "é", two bytes in UTF-8.
constexpr char kStandInLead = '\xC3';
constexpr char kStandInTrail = '\xA9';

const GumboVector* ChildrenOf(const GumboNode& node) {
    if (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE) {
        return &node.v.element.children;
    }
    if (node.type == GUMBO_NODE_DOCUMENT) return &node.v.document.children;
    return nullptr;
}

// The tag name in a tag's text ("<DIV class=x>", "</div >"), lower-cased.
std::string TagName(GumboStringPiece tag) {
    std::string name;
    size_t at = 1;
    if (at < tag.length && tag.data[at] == '/') ++at;
    for (; at < tag.length; ++at) {
        const unsigned char c = static_cast<unsigned char>(tag.data[at]);
        if (!std::isalnum(c) && c != '-' && c != ':') break;
        name.push_back(static_cast<char>(std::tolower(c)));
    }
    return name;
}

// Elements and templates carry an element's record; texts, whitespace, CDATA and comments a text's.
bool HasElementRecord(const GumboNode& node) {
    return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

}  // namespace

HtmlPage::HtmlPage(std::string_view gbkPage) : page_(gbkPage), standIn_(gbkPage.size(), ' ') {
    for (size_t at = 0; at < page_.size();) {
        const auto c = static_cast<unsigned char>(page_[at]);
        if (c < 0x80) {
            if (c != 0) standIn_[at] = static_cast<char>(c);
            ++at;
        } else if (at + 1 < page_.size()) {
            // As the program's text model reads it: a high byte and whatever follows it.
            standIn_[at] = kStandInLead;
            standIn_[at + 1] = kStandInTrail;
            at += 2;
        } else {
            standIn_[at++] = '?';
        }
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the parse errors are of no use here: keep none
    output_ = gumbo_parse_with_options(&options, standIn_.data(), standIn_.size());
}

HtmlPage::~HtmlPage() {
    if (output_ != nullptr) gumbo_destroy_output(&kGumboDefaultOptions, output_);
}

const GumboNode* HtmlPage::Root() const {
    return output_->root;
}

void HtmlPage::Walk(const std::function<bool(const GumboNode&)>& visit,
                    const GumboNode* from) const {
    std::vector<const GumboNode*> stack{from != nullptr ? from : Root()};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (!visit(*node)) continue;
        if (const GumboVector* children = ChildrenOf(*node)) {
            for (unsigned i = children->length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
            }
        }
    }
}

size_t HtmlPage::Start(const GumboNode& node) const {
    const size_t offset =
        HasElementRecord(node) ? node.v.element.start_pos.offset : node.v.text.start_pos.offset;
    return std::min<size_t>(offset, page_.size());
}

size_t HtmlPage::OpenEnd(const GumboNode& node) const {
    if (HasElementRecord(node) && node.v.element.original_tag.data != nullptr) {
        const GumboStringPiece& tag = node.v.element.original_tag;
        return std::min(OffsetOf(tag.data) + tag.length, page_.size());
    }
    return Start(node);
}

size_t HtmlPage::CloseStart(const GumboNode& node) const {
    if (HasElementRecord(node)) {
        return std::clamp<size_t>(node.v.element.end_pos.offset, OpenEnd(node), page_.size());
    }
    // A text (or comment) ends where the next node starts, or its parent's content ends; gumbo's
    // own length of it may run on over end tags at the end of the page.
    const size_t start = Start(node);
    size_t end = std::min(start + node.v.text.original_text.length, page_.size());
    const GumboNode* parent = node.parent;
    if (parent != nullptr && parent->type == GUMBO_NODE_ELEMENT) {
        const GumboVector& siblings = parent->v.element.children;
        const size_t next = node.index_within_parent + 1;
        if (next < siblings.length) {
            const size_t nextStart = Start(*static_cast<const GumboNode*>(siblings.data[next]));
            if (nextStart >= start) end = std::min(end, nextStart);
        }
        const size_t parentEnd = parent->v.element.end_pos.offset;
        if (parentEnd >= start) end = std::min(end, parentEnd);
    }
    return end;
}

size_t HtmlPage::End(const GumboNode& node) const {
    const size_t closeStart = CloseStart(node);
    if (!HasEndTag(node)) return closeStart;
    return std::min(closeStart + node.v.element.original_end_tag.length, page_.size());
}

bool HtmlPage::Written(const GumboNode& node) const {
    if (!HasElementRecord(node)) return true;
    const GumboStringPiece& tag = node.v.element.original_tag;
    return tag.length > 1 && tag.data != nullptr && OffsetOf(tag.data) == Start(node);
}

bool HtmlPage::HasEndTag(const GumboNode& node) const {
    if (!HasElementRecord(node) || !Written(node)) return false;
    const GumboElement& element = node.v.element;
    // gumbo names the end tag that closed an element even when it was its parent's ("</dl>"
    // closes the last "<dd>"): only an end tag of its own name and in its place is its own.
    return element.original_end_tag.length > 2 && element.original_end_tag.data[1] == '/' &&
           OffsetOf(element.original_end_tag.data) == element.end_pos.offset &&
           TagName(element.original_end_tag) == TagName(element.original_tag);
}

const GumboAttribute* HtmlPage::FindAttribute(const GumboNode& element, const char* name) const {
    if (element.type != GUMBO_NODE_ELEMENT) return nullptr;
    return gumbo_get_attribute(&element.v.element.attributes, name);
}

std::string_view HtmlPage::Attribute(const GumboNode& element, const char* name,
                                     size_t* begin) const {
    const GumboAttribute* attribute = FindAttribute(element, name);
    if (attribute == nullptr || attribute->original_value.data == nullptr) return {};
    const GumboStringPiece& value = attribute->original_value;
    size_t offset = OffsetOf(value.data);
    size_t length = value.length;
    if (length > 0 && (value.data[0] == '"' || value.data[0] == '\'')) {
        ++offset;
        length = length >= 2 && value.data[length - 1] == value.data[0] ? length - 2 : length - 1;
    }
    if (offset > page_.size()) return {};
    if (begin != nullptr) *begin = offset;
    return page_.substr(offset, length);
}

char HtmlPage::AttributeQuote(const GumboNode& element, const char* name) const {
    const GumboAttribute* attribute = FindAttribute(element, name);
    if (attribute == nullptr || attribute->original_value.length == 0) return 0;
    const char first = attribute->original_value.data[0];
    return first == '"' || first == '\'' ? first : 0;
}

}  // namespace lorvane
