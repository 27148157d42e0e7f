// The rule file's reader and writer. Any bytes may be read (a hand-edited or damaged file); what
// the reader accepts, the writer writes so that it reads back the same; and rules made of any
// storable names and field values are written so that they read back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/rules/rule_document.h"
#include "core/rules/rule_file.h"
#include "fuzz_check.h"

namespace {

using lorvane::CanStoreName;
using lorvane::CanStoreValue;
using lorvane::ParseRuleDocument;
using lorvane::RuleDocument;
using lorvane::RuleElement;
using lorvane::WriteRuleDocument;

void ExpectReadsBack(const RuleDocument& document) {
    const std::string written = WriteRuleDocument(document);
    FUZZ_CHECK(ParseRuleDocument(written) == document);
}

// A root with rules whose names and values come from the input, and whose attributes are the
// rule fields; names and values that cannot be stored are left out, as the rule file's
// operations refuse them.
RuleDocument DocumentFrom(FuzzedDataProvider& input) {
    RuleElement root{input.ConsumeRandomLengthString(32), {}, {}};
    if (!CanStoreName(root.name)) root.name = "root";
    while (input.remaining_bytes() > 0) {
        RuleElement rule{input.ConsumeRandomLengthString(32), {}, {}};
        if (!CanStoreName(rule.name)) continue;
        for (int k = input.ConsumeIntegralInRange(0, 7); k > 0; --k) {
            const auto field = static_cast<lorvane::RuleField>(input.ConsumeIntegralInRange(0, 6));
            std::string value = input.ConsumeRandomLengthString(64);
            if (CanStoreValue(value)) {
                rule.attributes.push_back({lorvane::RuleFieldName(field), std::move(value)});
            }
        }
        root.children.push_back(std::move(rule));
    }
    return RuleDocument{{std::move(root)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<RuleDocument> parsed = ParseRuleDocument(bytes)) ExpectReadsBack(*parsed);

    FuzzedDataProvider input(data, size);
    ExpectReadsBack(DocumentFrom(input));
    return 0;
}
