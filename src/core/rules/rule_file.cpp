/*
 * The rule file's operations, built on the hand-read XML document. Each one loads and parses the
 * whole file, finds the rule elements under the root either by a path or through RuleElements, and
 * converts between elements and DownloadRule. Each change goes through SaveRuleDocument, which
 * writes the whole document back. The root and attribute names are GBK text, made once with Gbk
 * and kept in function statics.
 */
#include "core/rules/rule_file.h"

#include <algorithm>

#include "core/files/file_io.h"
#include "core/rules/rule_document.h"
#include "core/rules/rule_file_document.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"
#include "core/web/body_decoding.h"

namespace lorvane {
namespace {

// SelectElement takes this as a one-step path, so it selects the first top-level element only when
// that element has this name.
const std::string& RootPath() {
    static const std::string path = Gbk("小说站点");
    return path;
}

// 1-based, as "@N" steps are: ruleIndex 3 gives "小说站点/@3", the root's third child. Index 0 or a
// negative one selects nothing.
std::string RulePath(int ruleIndex) {
    return RootPath() + "/@" + std::to_string(ruleIndex);
}

// The "@1" step takes the first top-level element whatever its name.
std::string SiteRulePath(int ruleIndex) {
    return "@1/@" + std::to_string(ruleIndex);
}

// A name or value that would not read back (and could make the whole file unreadable) is refused
// before anything is written.
bool CanStoreRule(const DownloadRule& rule) {
    return CanStoreName(rule.name) &&
           std::all_of(rule.fields.begin(), rule.fields.end(),
                       [](const std::string& value) { return CanStoreValue(value); });
}

}  // namespace

// A file that cannot be read gives nothing, just as text that cannot be parsed does, so callers
// treat both alike.
std::optional<RuleDocument> LoadRuleDocument(const std::filesystem::path& file) {
    std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    return ParseRuleDocument(*bytes);
}

bool SaveRuleDocument(const std::filesystem::path& file, const RuleDocument& document) {
    return WriteFileAtomically(file, WriteRuleDocument(document), Durability::kPowerCut);
}

int LineOfByte(std::string_view text, size_t at) {
    const std::string_view before = text.substr(0, at);
    return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

// The pointer points into `document` and stays valid only as long as that document lives.
std::vector<RuleElement>* RuleElements(RuleDocument& document) {
    ElementSlot root = SelectElement(document, RootPath());
    return root ? &root->children : nullptr;
}

DownloadRule RuleOfElement(const RuleElement& element) {
    DownloadRule rule;
    rule.name = element.name;
    // Attribute finds the first attribute of each name, so a later duplicate is ignored, and a
    // field with no attribute keeps its empty text.
    for (int k = 0; k < kRuleFieldCount; ++k) {
        if (const std::string* value = element.Attribute(RuleFieldName(RuleField(k)))) {
            rule.fields[k] = *value;
        }
    }
    return rule;
}

RuleElement ElementOfRule(const DownloadRule& rule) {
    RuleElement element{rule.name, {}, {}};
    // Every field is written, empty ones too, so a new element always has seven attributes.
    for (int k = 0; k < kRuleFieldCount; ++k) {
        element.attributes.push_back({RuleFieldName(RuleField(k)), rule.fields[k]});
    }
    return element;
}

std::optional<RuleFileProblem> CheckRuleFile(const std::filesystem::path& file) {
    std::error_code error;
    // The checks run in order (existence, reading, parsing); only a file that fails to parse goes
    // on to the UTF-8 test.
    if (!std::filesystem::exists(file, error)) return RuleFileProblem{RuleFileProblem::kMissing};
    const std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) return RuleFileProblem{RuleFileProblem::kUnreadable};
    size_t brokenAt = 0;
    if (ParseRuleDocument(*bytes, &brokenAt)) return std::nullopt;
    // A broken file that is valid UTF-8 is reported as such rather than by a line.
    if (IsUtf8(*bytes)) return RuleFileProblem{RuleFileProblem::kUtf8};
    return RuleFileProblem{RuleFileProblem::kBroken, LineOfByte(*bytes, brokenAt)};
}

std::filesystem::path DefaultRuleFilePath() {
    return std::filesystem::path("下载配置.xml");
}

const std::string& RuleFieldName(RuleField field) {
    // The array is indexed by the enum's value, so its order must follow RuleField.
    static const std::array<std::string, kRuleFieldCount> names = {
        Gbk("网址"),           Gbk("章节列表正则表达式"), Gbk("小说名正则表达式"),
        Gbk("作者正则表达式"), Gbk("章节内容左侧"),       Gbk("章节内容右侧"),
        Gbk("页面抓取"),
    };
    return names[static_cast<int>(field)];
}

bool DownloadRule::PageCapture() const {
    static const std::string yes = Gbk("真");
    // Only the exact GBK bytes count: empty text or any other value gives false.
    return Field(RuleField::kPageCapture) == yes;
}

void EnsureRuleFile(const std::filesystem::path& file) {
    // The program starts here: what writers killed part-way left beside the file goes first.
    RemoveStaleTemporaries(file.parent_path());
    // WriteNewFile never replaces a file, also not one made meanwhile.
    WriteNewFile(file, DefaultRuleText(), Durability::kPowerCut);
}

// Missing, broken, or with a root of another name: each gives an empty list.
std::vector<std::string> ListRuleNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    if (!document) return names;
    if (const std::vector<RuleElement>* rules = RuleElements(*document)) {
        for (const RuleElement& rule : *rules) names.push_back(rule.name);
    }
    return names;
}

std::optional<std::vector<DownloadRule>> ReadAllRules(const std::filesystem::path& file) {
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    // An unparsable file gives nothing, but a parsed file whose root has another name gives an
    // empty list.
    if (!document) return std::nullopt;
    std::vector<DownloadRule> rules;
    if (const std::vector<RuleElement>* elements = RuleElements(*document)) {
        for (const RuleElement& element : *elements) rules.push_back(RuleOfElement(element));
    }
    return rules;
}

DownloadRule ReadRule(int ruleIndex, const std::filesystem::path& file) {
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    // An unreadable file and an index that selects no rule both give an all-empty rule.
    if (!document) return {};
    ElementSlot element = SelectElement(*document, RulePath(ruleIndex));
    return element ? RuleOfElement(*element) : DownloadRule{};
}

bool UpdateRule(int ruleIndex, const RuleChange& change, const std::filesystem::path& file) {
    // A name or value that would not read back (and could make the whole file unreadable) is
    // refused before anything is written.
    if (change.name && !CanStoreName(*change.name)) return false;
    // Every value is checked before the file is read, so one bad value leaves the whole change
    // unapplied.
    for (const std::optional<std::string>& value : change.fields) {
        if (value && !CanStoreValue(*value)) return false;
    }
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    if (!document) return false;
    if (ElementSlot element = SelectElement(*document, RulePath(ruleIndex))) {
        if (change.name) element->name = *change.name;
        for (int k = 0; k < kRuleFieldCount; ++k) {
            // A field the change leaves unset keeps its stored value.
            if (!change.fields[k]) continue;
            // An attribute the rule lacks is not created.
            if (std::string* value = element->Attribute(RuleFieldName(RuleField(k)))) {
                *value = *change.fields[k];
            }
        }
    }
    return SaveRuleDocument(file, *document);
}

AddRuleResult AddRule(const DownloadRule& rule, const std::filesystem::path& file) {
    // The check comes before the file is read, so a rule that cannot be stored never touches the
    // file.
    if (!CanStoreRule(rule)) return AddRuleResult::kNotWritten;
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    if (!document) return AddRuleResult::kNotWritten;
    std::vector<RuleElement>* rules = RuleElements(*document);
    if (rules == nullptr) return AddRuleResult::kNotWritten;
    // Names are compared byte for byte, and only against the root's children.
    for (const RuleElement& existing : *rules) {
        if (existing.name == rule.name) return AddRuleResult::kNameInUse;
    }
    // The attributes go straight onto the new element rather than onto whatever a path built from
    // the name would select (a name such as "@1" or "a/b" would select another element).
    rules->push_back(ElementOfRule(rule));
    return SaveRuleDocument(file, *document) ? AddRuleResult::kAdded : AddRuleResult::kNotWritten;
}

bool DeleteRule(int ruleIndex, const std::filesystem::path& file) {
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    if (!document) return false;
    bool removed = false;
    if (ElementSlot element = SelectElement(*document, RulePath(ruleIndex))) {
        // The later rules move down by one, so their 1-based indices shrink by one after the
        // write.
        element.siblings->erase(element.siblings->begin() + static_cast<long>(element.index));
        removed = true;
    }
    // The document is written back even when the index selected nothing; the result is true only
    // when a rule was removed and the write succeeded.
    bool written = SaveRuleDocument(file, *document);
    return removed && written;
}

std::vector<std::string> ListRuleSites(const std::filesystem::path& file,
                                       const std::function<void()>& afterEachRule) {
    std::vector<std::string> sites;
    std::optional<RuleDocument> document = LoadRuleDocument(file);
    if (!document) return sites;
    // The root is taken whatever its name.
    ElementSlot root = SelectElement(*document, "@1");
    if (!root) return sites;
    // Unlike RuleElements, this counts the children of the first top-level element under any name.
    const int count = static_cast<int>(root->children.size());
    const std::string& addressName = RuleFieldName(RuleField::kAddress);
    for (int n = 1; n <= count; ++n) {
        // Each rule is selected afresh from the top with a 1-based path; since n never passes
        // count, the selection always finds a rule.
        ElementSlot rule = SelectElement(*document, SiteRulePath(n));
        const std::string* address = rule->Attribute(addressName);
        // A rule with no address adds the site of empty text, so entry i always belongs to the
        // rule at 0-based position i.
        sites.push_back(SiteOfAddress(address != nullptr ? *address : std::string()));
        if (afterEachRule) afterEachRule();
    }
    return sites;
}

int FindRuleForAddress(const std::string& site, const std::filesystem::path& file,
                       const std::function<void()>& afterEachRule) {
    // Events are processed while the sites are gathered; the comparison itself is quick.
    std::vector<std::string> sites = ListRuleSites(file, afterEachRule);
    // The first match wins, matching the rule a lookup takes; -1 also covers a file that reads as
    // no rules.
    for (size_t i = 0; i < sites.size(); ++i) {
        if (sites[i] == site) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace lorvane
