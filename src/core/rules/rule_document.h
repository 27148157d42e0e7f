// The rule file's XML, read and written by hand. The file is not strictly well-formed XML (rule
// names may start with digits or hold full-width punctuation), so a general XML library would
// refuse it. Text is GBK: a byte of 0x80 or above starts a two-byte character whose second byte is
// never taken for markup, both when reading and when writing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

struct RuleAttribute {
    std::string name;
    std::string value;
    bool operator==(const RuleAttribute&) const = default;
};

// An element with its attributes in stored order and its child elements. Text between elements is
// not kept: rule files hold none.
struct RuleElement {
    std::string name;
    std::vector<RuleAttribute> attributes;
    std::vector<RuleElement> children;

    // The first attribute of that name, or null.
    const std::string* Attribute(std::string_view attributeName) const;
    std::string* Attribute(std::string_view attributeName);
    bool operator==(const RuleElement&) const = default;
};

// The top-level element of a file, its root "小说站点" (a vector, though reading gives exactly
// one).
struct RuleDocument {
    std::vector<RuleElement> topLevel;
    bool operator==(const RuleDocument&) const = default;
};

// The document up to the end of its root element. The text ends at its first zero byte, and
// whatever follows the root's end is ignored (the next write drops it, as it drops comments).
// Nothing when the text cannot be parsed: no element at all, text before the root, an
// unterminated tag, quote, comment or declaration, a closing tag that does not match, an element
// left open at the end of the text, or nesting deeper than any rule file has; `brokenAt` is then
// set to the byte where reading broke off (the end of the text for an element left open). Never
// hangs on any input.
std::optional<RuleDocument> ParseRuleDocument(std::string_view bytes, size_t* brokenAt = nullptr);

// The writer's layout: the declaration, then every element on a line of its own, indented by one
// tab per level, empty elements closed with "/>", and no line break at the end. A name that ends
// in "/" is followed by a space in its tags.
std::string WriteRuleDocument(const RuleDocument& document);

// Whether a text can be written as a value and read back unchanged: no zero byte, and no lead
// byte at the very end (it would swallow the closing quote).
bool CanStoreValue(std::string_view text);
// Whether a text can be written as an element name and read back unchanged: a storable value that
// is not empty, holds no space, tab or line break, and does not start with "/", "?" or "!".
bool CanStoreName(std::string_view text);

// An element selected by a path, as the place it holds among its siblings, so that it can also be
// removed.
struct ElementSlot {
    std::vector<RuleElement>* siblings = nullptr;
    size_t index = 0;

    explicit operator bool() const { return siblings != nullptr; }
    RuleElement& operator*() const { return (*siblings)[index]; }
    RuleElement* operator->() const { return &(*siblings)[index]; }
};

// Steps separated by "/". The first step names the root element (which must have that name) or is
// "@N", the N-th top-level element; each further step is "@N", the N-th child (N from 1, decimal
// digits only), or a name, the first child of that name. Anything else selects nothing.
ElementSlot SelectElement(RuleDocument& document, std::string_view path);

}  // namespace lorvane
