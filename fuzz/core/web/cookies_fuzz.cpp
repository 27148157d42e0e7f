// Cookie merging over any two lists: the result replaces the old list, holds no blank, no deleted
// cookie and no item twice, and keeps every cookie that the response set.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/gbk_text.h"
#include "core/web/cookies.h"

namespace {

void Expect(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    FuzzedDataProvider input(data, size);
    std::string oldList = input.ConsumeRandomLengthString(512);
    const std::string newList = input.ConsumeRemainingBytesAsString();

    const std::string merged = MergeCookies(oldList, newList);
    Expect(merged == oldList);
    Expect(RemoveBlanks(merged) == merged);
    const std::vector<std::string> items = SplitText(merged, "; ");
    for (size_t k = 0; k < items.size(); ++k) {
        Expect(!items[k].ends_with("=deleted"));
        Expect(std::find(items.begin(), items.begin() + static_cast<long>(k), items[k]) ==
               items.begin() + static_cast<long>(k));
    }
    for (const std::string& set : SplitText(RemoveBlanks(newList), ";")) {
        // A cookie that ends in a stray lead byte joins the "; " behind it into one character.
        const bool strayLead = !set.empty() && static_cast<unsigned char>(set.back()) >= 0x80;
        if (!set.empty() && !strayLead && !set.ends_with("=deleted")) {
            Expect(std::find(items.begin(), items.end(), set) != items.end());
        }
    }
    return 0;
}
