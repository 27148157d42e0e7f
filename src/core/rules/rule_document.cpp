#include "core/rules/rule_document.h"

#include <algorithm>
#include <utility>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// A rule file nests two levels; a limit keeps a hostile file from exhausting the stack when the
// tree is written or destroyed.
constexpr size_t kMaxDepth = 64;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb18030\"?>";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Entity {
    char character;
    std::string_view written;
};
constexpr Entity kEntities[] = {
    {'"', "&quot;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"},
};

const Entity* EntityWrittenAt(std::string_view text, size_t index) {
    for (const Entity& entity : kEntities) {
        if (text.substr(index, entity.written.size()) == entity.written) return &entity;
    }
    return nullptr;
}

// Only the five entities the writer produces are decoded; anything else stays literal text.
std::string DecodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Entity* entity = text[i] == '&' ? EntityWrittenAt(text, i) : nullptr;
        if (entity != nullptr) {
            decoded.push_back(entity->character);
            i += entity->written.size();
        } else {
            size_t length = static_cast<size_t>(CharLength(text, i));
            decoded.append(text.substr(i, length));
            i += length;
        }
    }
    return decoded;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = static_cast<size_t>(CharLength(text, i));
        const Entity* entity = nullptr;
        if (length == 1) {
            for (const Entity& candidate : kEntities) {
                if (text[i] == candidate.character) entity = &candidate;
            }
        }
        if (entity != nullptr) {
            out.append(entity->written);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

// A name that ends in "/" is followed by a space, so that its "/" and the ">" behind it do not
// read as the end of an empty element.
void AppendName(std::string& out, std::string_view name) {
    AppendEscaped(out, name);
    if (name.ends_with('/')) out.push_back(' ');
}

void AppendElement(std::string& out, const RuleElement& element, size_t depth) {
    out.append("\r\n");
    out.append(depth, '\t');
    out.push_back('<');
    AppendName(out, element.name);
    for (const RuleAttribute& attribute : element.attributes) {
        out.push_back(' ');
        AppendEscaped(out, attribute.name);
        out.append("=\"");
        AppendEscaped(out, attribute.value);
        out.push_back('"');
    }
    if (element.children.empty()) {
        out.append("/>");
        return;
    }
    out.push_back('>');
    for (const RuleElement& child : element.children) AppendElement(out, child, depth + 1);
    out.append("\r\n");
    out.append(depth, '\t');
    out.append("</");
    AppendName(out, element.name);
    out.push_back('>');
}

class Parser {
  public:
    // The text ends at the first zero byte.
    explicit Parser(std::string_view bytes) : text_(bytes.substr(0, bytes.find('\0'))) {}

    // Nothing when the text cannot be parsed; `brokenAt` then says where: the start of the
    // markup or text that could not be read, or the end of the text when an element is left open.
    std::optional<RuleDocument> Parse(size_t* brokenAt) {
        while (at_ < text_.size() && !RootEnded()) {
            const size_t start = at_;
            bool ok = text_[at_] == '<' ? ParseMarkup() : SkipTextCharacter();
            if (!ok) return Broken(start, brokenAt);
        }
        if (!RootEnded()) return Broken(text_.size(), brokenAt);
        return std::move(document_);
    }

  private:
    static std::optional<RuleDocument> Broken(size_t at, size_t* brokenAt) {
        if (brokenAt != nullptr) *brokenAt = at;
        return std::nullopt;
    }

    // Whatever follows the root's end is not read.
    bool RootEnded() const { return !document_.topLevel.empty() && open_.empty(); }
    bool LooksAt(std::string_view part) const { return text_.substr(at_, part.size()) == part; }
    size_t Next(size_t index) const {
        return index + static_cast<size_t>(CharLength(text_, index));
    }

    // Moves behind the first `end` that follows an opener of `openerLength` bytes at the current
    // place; false when there is none.
    bool SkipPast(size_t openerLength, std::string_view end) {
        for (size_t i = at_ + openerLength; i < text_.size(); i = Next(i)) {
            if (text_.substr(i, end.size()) == end) {
                at_ = i + end.size();
                return true;
            }
        }
        return false;
    }

    void SkipSpaces() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }

    // Text inside an element is ignored; before the root only white space may stand.
    bool SkipTextCharacter() {
        if (open_.empty() && !IsSpace(text_[at_])) return false;
        at_ = Next(at_);
        return true;
    }

    bool ParseMarkup() {
        if (LooksAt("<?")) return SkipPast(2, "?>");
        if (LooksAt("<!--")) return SkipPast(4, "-->");
        if (LooksAt("<![CDATA[")) return !open_.empty() && SkipPast(9, "]]>");
        if (LooksAt("<!")) return SkipDoctype();
        if (LooksAt("</")) return ParseClosingTag();
        return ParseOpeningTag();
    }

    // A document type declaration, with an internal subset in square brackets if it has one.
    bool SkipDoctype() {
        for (at_ += 2; at_ < text_.size(); at_ = Next(at_)) {
            if (text_[at_] == '>') {
                ++at_;
                return true;
            }
            if (text_[at_] == '[') {
                if (!SkipPast(0, "]")) return false;
                SkipSpaces();
                if (!LooksAt(">")) return false;
                ++at_;
                return true;
            }
        }
        return false;
    }

    // A name runs up to white space, ">" or "/>".
    std::string_view ReadName() {
        size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '>' && !LooksAt("/>")) {
            at_ = Next(at_);
        }
        return text_.substr(start, at_ - start);
    }

    std::string_view ReadAttributeName() {
        size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '=' &&
               text_[at_] != '>' && !LooksAt("/>")) {
            at_ = Next(at_);
        }
        return text_.substr(start, at_ - start);
    }

    bool ParseClosingTag() {
        at_ += 2;
        std::string name = DecodeEntities(ReadName());
        SkipSpaces();
        if (!LooksAt(">") || open_.empty() || open_.back()->name != name) return false;
        ++at_;
        open_.pop_back();
        return true;
    }

    bool ParseOpeningTag() {
        ++at_;
        RuleElement element;
        std::string_view name = ReadName();
        if (name.empty()) return false;
        element.name = DecodeEntities(name);
        for (;;) {
            SkipSpaces();
            if (at_ >= text_.size()) return false;
            if (LooksAt("/>")) {
                at_ += 2;
                Attach(std::move(element));
                return true;
            }
            if (LooksAt(">")) {
                ++at_;
                if (open_.size() >= kMaxDepth) return false;
                open_.push_back(Attach(std::move(element)));
                return true;
            }
            if (!ParseAttribute(element)) return false;
        }
    }

    // name = "value" (or 'value'); every byte between the quotes is the value's.
    bool ParseAttribute(RuleElement& element) {
        std::string_view name = ReadAttributeName();
        SkipSpaces();
        if (name.empty() || !LooksAt("=")) return false;
        ++at_;
        SkipSpaces();
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
        const char quote = text_[at_++];
        size_t start = at_;
        while (at_ < text_.size() && text_[at_] != quote) at_ = Next(at_);
        if (at_ >= text_.size()) return false;
        element.attributes.push_back(
            {DecodeEntities(name), DecodeEntities(text_.substr(start, at_ - start))});
        ++at_;
        return true;
    }

    // Only the innermost open element's child list grows, so the pointers held in open_ (its
    // ancestors and itself) stay valid.
    RuleElement* Attach(RuleElement&& element) {
        std::vector<RuleElement>& siblings =
            open_.empty() ? document_.topLevel : open_.back()->children;
        siblings.push_back(std::move(element));
        return &siblings.back();
    }

    std::string_view text_;
    size_t at_ = 0;
    RuleDocument document_;
    std::vector<RuleElement*> open_;
};

// "@N" with N of decimal digits only and at least 1, as a 0-based index; nothing otherwise.
std::optional<size_t> OrdinalStep(std::string_view step) {
    if (step.size() < 2 || step[0] != '@') return std::nullopt;
    size_t number = 0;
    for (char c : step.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        if (number > 100000000) return std::nullopt;  // far beyond any list; avoids overflow
        number = number * 10 + static_cast<size_t>(c - '0');
    }
    if (number == 0) return std::nullopt;
    return number - 1;
}

// A step that starts with "@" is a position, valid or not; anything else is a name.
ElementSlot SelectStep(std::vector<RuleElement>& siblings, std::string_view step, bool isRoot) {
    if (!step.empty() && step[0] == '@') {
        std::optional<size_t> index = OrdinalStep(step);
        if (!index || *index >= siblings.size()) return {};
        return {&siblings, *index};
    }
    // The root is the first top-level element; a root of another name selects nothing.
    size_t candidates = isRoot ? std::min<size_t>(siblings.size(), 1) : siblings.size();
    for (size_t i = 0; i < candidates; ++i) {
        if (siblings[i].name == step) return {&siblings, i};
    }
    return {};
}

}  // namespace

const std::string* RuleElement::Attribute(std::string_view attributeName) const {
    for (const RuleAttribute& attribute : attributes) {
        if (attribute.name == attributeName) return &attribute.value;
    }
    return nullptr;
}

std::string* RuleElement::Attribute(std::string_view attributeName) {
    return const_cast<std::string*>(std::as_const(*this).Attribute(attributeName));
}

std::optional<RuleDocument> ParseRuleDocument(std::string_view bytes, size_t* brokenAt) {
    return Parser(bytes).Parse(brokenAt);
}

std::string WriteRuleDocument(const RuleDocument& document) {
    std::string out(kDeclaration);
    for (const RuleElement& element : document.topLevel) AppendElement(out, element, 0);
    return out;
}

bool CanStoreValue(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    size_t last = 0;
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(CharLength(text, i))) last = i;
    return text.empty() || CharLength(text, last) == 2 ||
           static_cast<unsigned char>(text[last]) < 0x80;
}

bool CanStoreName(std::string_view text) {
    if (text.empty() || !CanStoreValue(text)) return false;
    if (text[0] == '/' || text[0] == '?' || text[0] == '!') return false;
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(CharLength(text, i))) {
        if (IsSpace(text[i])) return false;
    }
    return true;
}

ElementSlot SelectElement(RuleDocument& document, std::string_view path) {
    std::vector<RuleElement>* siblings = &document.topLevel;
    bool isRoot = true;
    for (size_t start = 0;;) {
        int slash = FindText(path, "/", static_cast<int>(start) + 1);
        size_t end = slash < 0 ? path.size() : static_cast<size_t>(slash) - 1;
        ElementSlot slot = SelectStep(*siblings, path.substr(start, end - start), isRoot);
        if (!slot || slash < 0) return slot;
        siblings = &slot->children;
        isRoot = false;
        start = end + 1;
    }
}

}  // namespace lorvane
