#include "core/rules/rule_file.h"

#include <algorithm>

#include "core/files/file_io.h"
#include "core/rules/rule_document.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// Nothing for a missing or unreadable file as for one that cannot be parsed: no change is ever
// written from it, so a broken file stays on disk for its owner to repair.
std::optional<RuleDocument> LoadRules(const std::filesystem::path& file) {
    std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    return ParseRuleDocument(*bytes);
}

// The rules are the user's own work: a rewrite must survive a power cut too.
bool SaveRules(const std::filesystem::path& file, const RuleDocument& document) {
    return WriteFileAtomically(file, WriteRuleDocument(document), Durability::kPowerCut);
}

const std::string& RootPath() {
    static const std::string path = Gbk("小说站点");
    return path;
}

std::string RulePath(int ruleIndex) {
    return RootPath() + "/@" + std::to_string(ruleIndex);
}

std::string SiteRulePath(int ruleIndex) {
    return "@1/@" + std::to_string(ruleIndex);
}

}  // namespace

std::optional<RuleFileProblem> CheckRuleFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return RuleFileProblem{RuleFileProblem::kMissing};
    const std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) return RuleFileProblem{RuleFileProblem::kUnreadable};
    size_t brokenAt = 0;
    if (ParseRuleDocument(*bytes, &brokenAt)) return std::nullopt;
    const std::string_view before = std::string_view(*bytes).substr(0, brokenAt);
    return RuleFileProblem{RuleFileProblem::kBroken,
                           1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'))};
}

std::filesystem::path DefaultRuleFilePath() {
    return std::filesystem::path("下载配置.xml");
}

const std::string& RuleFieldName(RuleField field) {
    static const std::array<std::string, kRuleFieldCount> names = {
        Gbk("网址"),           Gbk("章节列表正则表达式"), Gbk("小说名正则表达式"),
        Gbk("作者正则表达式"), Gbk("章节内容左侧"),       Gbk("章节内容右侧"),
        Gbk("页面抓取"),
    };
    return names[static_cast<int>(field)];
}

bool DownloadRule::PageCapture() const {
    static const std::string yes = Gbk("真");
    return Field(RuleField::kPageCapture) == yes;
}

void EnsureRuleFile(const std::filesystem::path& file) {
    // The program starts here: what writers killed part-way left beside the file goes first.
    RemoveStaleTemporaries(file.parent_path());
    // WriteNewFile never replaces a file, also not one made meanwhile.
    WriteNewFile(file, DefaultRuleText(), Durability::kPowerCut);
}

std::vector<std::string> ListRuleNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    std::optional<RuleDocument> document = LoadRules(file);
    if (!document) return names;
    if (ElementSlot root = SelectElement(*document, RootPath())) {
        for (const RuleElement& rule : root->children) names.push_back(rule.name);
    }
    return names;
}

DownloadRule ReadRule(int ruleIndex, const std::filesystem::path& file) {
    DownloadRule rule;
    std::optional<RuleDocument> document = LoadRules(file);
    if (!document) return rule;
    ElementSlot element = SelectElement(*document, RulePath(ruleIndex));
    if (!element) return rule;
    rule.name = element->name;
    for (int k = 0; k < kRuleFieldCount; ++k) {
        if (const std::string* value = element->Attribute(RuleFieldName(RuleField(k)))) {
            rule.fields[k] = *value;
        }
    }
    return rule;
}

bool UpdateRule(int ruleIndex, const RuleChange& change, const std::filesystem::path& file) {
    // A name or value that would not read back (and could make the whole file unreadable) is
    // refused before anything is written.
    if (change.name && !CanStoreName(*change.name)) return false;
    for (const std::optional<std::string>& value : change.fields) {
        if (value && !CanStoreValue(*value)) return false;
    }
    std::optional<RuleDocument> document = LoadRules(file);
    if (!document) return false;
    if (ElementSlot element = SelectElement(*document, RulePath(ruleIndex))) {
        if (change.name) element->name = *change.name;
        for (int k = 0; k < kRuleFieldCount; ++k) {
            if (!change.fields[k]) continue;
            // An attribute the rule lacks is not created.
            if (std::string* value = element->Attribute(RuleFieldName(RuleField(k)))) {
                *value = *change.fields[k];
            }
        }
    }
    return SaveRules(file, *document);
}

AddRuleResult AddRule(const DownloadRule& rule, const std::filesystem::path& file) {
    if (!CanStoreName(rule.name)) return AddRuleResult::kNotWritten;
    for (const std::string& value : rule.fields) {
        if (!CanStoreValue(value)) return AddRuleResult::kNotWritten;
    }
    std::optional<RuleDocument> document = LoadRules(file);
    if (!document) return AddRuleResult::kNotWritten;
    ElementSlot root = SelectElement(*document, RootPath());
    if (!root) return AddRuleResult::kNotWritten;
    for (const RuleElement& existing : root->children) {
        if (existing.name == rule.name) return AddRuleResult::kNameInUse;
    }
    // The attributes go straight onto the new element rather than onto whatever a path built from
    // the name would select (a name such as "@1" or "a/b" would select another element).
    RuleElement element{rule.name, {}, {}};
    for (int k = 0; k < kRuleFieldCount; ++k) {
        element.attributes.push_back({RuleFieldName(RuleField(k)), rule.fields[k]});
    }
    root->children.push_back(std::move(element));
    return SaveRules(file, *document) ? AddRuleResult::kAdded : AddRuleResult::kNotWritten;
}

bool DeleteRule(int ruleIndex, const std::filesystem::path& file) {
    std::optional<RuleDocument> document = LoadRules(file);
    if (!document) return false;
    bool removed = false;
    if (ElementSlot element = SelectElement(*document, RulePath(ruleIndex))) {
        element.siblings->erase(element.siblings->begin() + static_cast<long>(element.index));
        removed = true;
    }
    bool written = SaveRules(file, *document);
    return removed && written;
}

std::vector<std::string> ListRuleSites(const std::filesystem::path& file,
                                       const std::function<void()>& afterEachRule) {
    std::vector<std::string> sites;
    std::optional<RuleDocument> document = LoadRules(file);
    if (!document) return sites;
    // The root is taken whatever its name.
    ElementSlot root = SelectElement(*document, "@1");
    if (!root) return sites;
    const int count = static_cast<int>(root->children.size());
    const std::string& addressName = RuleFieldName(RuleField::kAddress);
    for (int n = 1; n <= count; ++n) {
        ElementSlot rule = SelectElement(*document, SiteRulePath(n));
        const std::string* address = rule->Attribute(addressName);
        sites.push_back(SiteOfAddress(address != nullptr ? *address : std::string()));
        if (afterEachRule) afterEachRule();
    }
    return sites;
}

int FindRuleForAddress(const std::string& site, const std::filesystem::path& file,
                       const std::function<void()>& afterEachRule) {
    // Events are processed while the sites are gathered; the comparison itself is quick.
    std::vector<std::string> sites = ListRuleSites(file, afterEachRule);
    for (size_t i = 0; i < sites.size(); ++i) {
        if (sites[i] == site) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace lorvane
