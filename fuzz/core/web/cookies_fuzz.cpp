// Cookie merging over any two lists: the result replaces the old list, and its items hold no
// blank, none is a deleted cookie and none comes twice, and keeps every cookie that the response
// set.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/gbk_text.h"
#include "core/web/cookies.h"
#include "fuzz_check.h"

namespace {

// Whether the list's last cookie ends in a lone lead byte. Joined to the next cookie with "; ",
// that byte and the ";" make one character, and the two cookies read as one item: the text
// model's rule, which only a list of broken cookies meets.
bool EndsInLoneLeadByte(std::string_view list) {
    size_t last = 0;
    for (size_t at = 0; at < list.size(); at += lorvane::CharLength(list, at)) last = at;
    return !list.empty() && lorvane::CharLength(list, last) == 1 &&
           static_cast<unsigned char>(list[last]) >= 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    FuzzedDataProvider input(data, size);
    std::string oldList = input.ConsumeRandomLengthString(512);
    const std::string newList = input.ConsumeRemainingBytesAsString();

    const bool cookiesJoin =
        EndsInLoneLeadByte(RemoveBlanks(oldList)) || EndsInLoneLeadByte(RemoveBlanks(newList));
    const std::string merged = MergeCookies(oldList, newList);
    FUZZ_CHECK(merged == oldList);
    if (cookiesJoin) return 0;
    const std::vector<std::string> items = SplitText(merged, "; ");
    for (size_t k = 0; k < items.size(); ++k) {
        FUZZ_CHECK(RemoveBlanks(items[k]) == items[k]);
        FUZZ_CHECK(!items[k].ends_with("=deleted"));
        FUZZ_CHECK(std::find(items.begin(), items.begin() + static_cast<long>(k), items[k]) ==
                   items.begin() + static_cast<long>(k));
    }
    for (const std::string& set : SplitText(RemoveBlanks(newList), ";")) {
        if (!set.empty() && !set.ends_with("=deleted")) {
            FUZZ_CHECK(std::find(items.begin(), items.end(), set) != items.end());
        }
    }
    return 0;
}
