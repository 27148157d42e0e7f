// Telling a chapter from the pages sites send in its place: throttle pages ("访问过于频繁"), check
// pages ("Just a moment..."), and one page served for every address. A page that fails a check is
// not saved; the attempt counts as failed, with the reason kept on the row.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chapters/chapter_table.h"

namespace lorvane {

// The phrases of throttle and check pages live in "拦截页面提示语.txt" in the working directory,
// one a line (UTF-8, or GBK); lines starting with "#" are comments.
std::filesystem::path BlockPhraseFilePath();
// The phrases the program ships with, GBK.
const std::vector<std::string>& DefaultBlockPhrases();
// Writes the file with the shipped phrases when it is missing; an existing file is left alone.
void EnsureBlockPhraseFile(const std::filesystem::path& file = BlockPhraseFilePath());
// The most of the file that is read: room for tens of thousands of phrases, and a bounded amount
// of memory for a file that has grown out of hand.
inline constexpr size_t kMaxPhraseFileBytes = size_t{1} << 20;
// The file's phrases, GBK; the shipped ones when the file cannot be read. A file larger than
// kMaxPhraseFileBytes is read up to the last whole line within it, and `cut` says so.
std::vector<std::string> ReadBlockPhrases(const std::filesystem::path& file = BlockPhraseFilePath(),
                                          bool* cut = nullptr);

// A text of this many readable characters or more is a chapter whatever phrase it holds: a
// character of a novel may well say "请稍后再试". So is one of this many bytes or more, which a
// throttle page, a sentence or two in a site's page, never is (and which spares counting).
inline constexpr size_t kBlockPageCharacters = 300;
inline constexpr size_t kBlockPageBytes = 2048;

// The characters a reader sees in an HTML text: outside tags, blanks and line breaks not counted;
// counting stops at `enough`, which is all a check needs to know.
size_t ReadableCharacters(std::string_view html, size_t enough = SIZE_MAX);

// Why `body`, cut from a page between the rule's markers, is no chapter; kNone when it may be one.
// A short body (under kBlockPageCharacters and kBlockPageBytes) holding one of `blockPhrases`
// (ASCII letters in any case) is a block page; one under `minimumCharacters` (0: no minimum) is
// too short.
RowFailure CheckChapterBody(std::string_view body, const std::vector<std::string>& blockPhrases,
                            size_t minimumCharacters);

// What a download keeps of a chapter page's text (decoded): the body between the rule's markers,
// or why the page is no chapter: the markers are not on it (kNoMarkers), or CheckChapterBody
// refuses the body. Whether the body is another address's too is for the run to tell (SeenTexts).
struct ChapterCut {
    std::optional<std::string> body;
    RowFailure failure;
};
ChapterCut CutChapter(std::string_view pageText, std::string_view leftMarker,
                      std::string_view rightMarker, const std::vector<std::string>& blockPhrases,
                      size_t minimumCharacters);

// The chapter texts a run has saved, to catch a site that answers different addresses with one
// page. Real books may hold two chapters of one text (two identical notices); a text that comes
// for a third address is the site's page for every address. Rows that list one address twice are
// not affected. Safe from any thread.
class SeenTexts {
  public:
    struct Claim {
        bool duplicate = false;  // the text came for yet another address: no chapter
        int otherRow = -1;       // a row that claimed the text before for another address
        // Rows saved with the text that are now known not to hold their own (-1: none).
        std::array<int, 2> redo{-1, -1};
    };

    // Claims `body` for the chapter at `address` in the row at `rowIndex`. The claims of a text
    // for its first two addresses succeed; a claim for a third fails, and so does every later
    // claim of that text, whatever its address. The claim that shows the text up asks for the
    // two rows saved with it to be done again.
    Claim ClaimText(std::string_view body, std::string_view address, int rowIndex);

  private:
    // Texts and addresses by their 64-bit hashes (and the text's length): two of one key among the
    // few thousand of a run are as likely as none at all (about 1 in 10^11 for ten thousand).
    struct Owner {
        std::uint64_t textHash = 0;
        size_t length = 0;
        std::array<std::uint64_t, 2> addressHashes{};
        std::array<int, 2> rows{-1, -1};  // the rows of the first two addresses
        bool refused = false;
        bool taken = false;  // the slot holds a text
    };
    // Texts in shards by hash, each with its lock, so that workers saving at once seldom wait.
    // A shard is an open-addressing table, at most half full: a claim is one probe into memory
    // that is already there, with nothing to allocate.
    struct Shard {
        std::mutex mutex;
        std::vector<Owner> table;
        size_t taken = 0;
    };
    // The slot of the text, or the free slot where it goes.
    static Owner& SlotOf(std::vector<Owner>& table, std::uint64_t textHash, size_t length);
    static void Grow(Shard& shard);

    std::array<Shard, 16> shards_;
};

}  // namespace lorvane
