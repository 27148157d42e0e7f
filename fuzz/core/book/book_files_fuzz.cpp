// The names made from a web page's title and author: whatever the page sends, a name is one plain
// component inside the working directory (no separator, no zero byte, never "." or ".."), within
// the length limit, and making it safe again, from the text it stands for, changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/book/book_files.h"
#include "core/text/gbk_text.h"
#include "fuzz_check.h"

namespace {

using namespace lorvane;

void ExpectPlainComponent(const std::filesystem::path& path) {
    FUZZ_CHECK(path.is_relative() && path.has_filename() && path.parent_path().empty());
    const std::string name = path.string();
    FUZZ_CHECK(name.find_first_of(std::string("/\\\0", 3)) == std::string::npos);
    FUZZ_CHECK(name != "." && name != ".." && name.size() <= kMaxFileNameBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string author = input.ConsumeRandomLengthString(64);
    const std::string title = input.ConsumeRemainingBytesAsString();

    const std::string name = SafeFileName(title);
    ExpectPlainComponent(name);
    FUZZ_CHECK(SafeFileName(Utf8ToGbk(name)) == name);
    ExpectPlainComponent(BookFolderPath(title));
    ExpectPlainComponent(MergedBookPath(title, author));
    FUZZ_CHECK(ChapterFilePath(title, 0).parent_path() == BookFolderPath(title));
    return 0;
}
