#include "core/propose/text_block.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/propose/html_page.h"
#include "core/propose/pattern_text.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// A block with less prose than this holds no chapter.
constexpr size_t kBlockCharacters = 20;
// A notice is a line or two: a longer piece is the chapter's own.
constexpr size_t kNoticeCharacters = 60;
// Pieces at either end of a chapter that may be left out as no part of it.
constexpr int kEndPieces = 3;
// How far a marker reaches, in tags.
constexpr int kMarkerTags = 12;

// What a reader sees of some markup: its characters outside tags, without blanks, full-width
// blanks and "&nbsp;".
std::string ReadableText(std::string_view markup) {
    static const std::string wideBlank = Gbk("　");
    std::string text;
    for (size_t at = 0; at < markup.size();) {
        const char c = markup[at];
        if (c == '<') {
            const size_t close = markup.find('>', at);
            at = close == std::string_view::npos ? markup.size() : close + 1;
        } else if (c == '&' && AsciiLower(markup.substr(at, 6)) == "&nbsp;") {
            at += 6;
        } else if (IsAsciiBlank(c) || markup.substr(at, 2) == wideBlank) {
            at += CharLength(markup, at);
        } else {
            const int length = CharLength(markup, at);
            text.append(markup.substr(at, length));
            at += length;
        }
    }
    return text;
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += CharLength(text, at)) ++count;
    return count;
}

// Tags that carry a chapter's text along with them: paragraphs and inline styling.
bool IsProseTag(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_I:
        case GUMBO_TAG_U:
        case GUMBO_TAG_S:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
            return true;
        default:
            return false;
    }
}

// Tags whose content is never a chapter's text block.
bool CannotHoldBlock(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_A:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            return true;
        default:
            return false;
    }
}

// The readable text of a node, links, scripts and styles left out.
std::string OwnText(const HtmlPage& page, const GumboNode& node) {
    std::string text;
    page.Walk(
        [&](const GumboNode& inner) {
            if (IsText(inner)) {
                text += ReadableText(page.Slice(page.Start(inner), page.CloseStart(inner)));
                return false;
            }
            return inner.type == GUMBO_NODE_ELEMENT &&
                   (&inner == &node || !CannotHoldBlock(inner.v.element.tag));
        },
        &node);
    return text;
}

enum class PieceKind {
    kFiller,  // blanks and line breaks: part of the chapter wherever they are
    kProse,
    kOther,  // headings, links, scripts, nested blocks, comments, notices
};

struct Piece {
    PieceKind kind = PieceKind::kFiller;
    size_t start = 0;
    size_t end = 0;
    std::string text;  // readable
};

struct TextBlock {
    size_t contentStart = 0;
    size_t contentEnd = 0;
    std::vector<Piece> pieces;
};

Piece PieceOf(const HtmlPage& page, const GumboNode& node) {
    Piece piece;
    piece.start = page.Start(node);
    piece.end = page.End(node);
    if (IsText(node)) {
        piece.text = ReadableText(page.Slice(piece.start, piece.end));
        piece.kind = piece.text.empty() ? PieceKind::kFiller : PieceKind::kProse;
    } else if (node.type != GUMBO_NODE_ELEMENT) {
        piece.kind = PieceKind::kOther;  // a comment
    } else if (node.v.element.tag == GUMBO_TAG_BR) {
        piece.kind = PieceKind::kFiller;
    } else if (IsProseTag(node.v.element.tag)) {
        piece.text = OwnText(page, node);
        const bool empty = ReadableText(page.Slice(piece.start, piece.end)).empty();
        piece.kind = !piece.text.empty() ? PieceKind::kProse
                     : empty             ? PieceKind::kFiller
                                         : PieceKind::kOther;  // a paragraph of links
    } else {
        piece.kind = PieceKind::kOther;
    }
    return piece;
}

// Whether an element's children lie in its content, one after the other, as the page has them:
// text the parser moved out of a table ("foster parenting") or tags it reordered lie elsewhere.
bool ChildrenInPlace(const HtmlPage& page, const GumboNode& element) {
    size_t at = page.OpenEnd(element);
    const GumboVector& children = element.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const GumboNode& child = *static_cast<const GumboNode*>(children.data[i]);
        if (page.Start(child) < at) return false;
        at = page.End(child);
    }
    return at <= page.CloseStart(element);
}

// The element with the most prose of its own, in pieces; nothing when no element has enough.
std::optional<TextBlock> FindTextBlock(const HtmlPage& page) {
    const GumboNode* best = nullptr;
    size_t bestProse = kBlockCharacters - 1;
    page.Walk([&](const GumboNode& node) {
        if (node.type != GUMBO_NODE_ELEMENT || CannotHoldBlock(node.v.element.tag)) return false;
        size_t prose = 0;
        const GumboVector& children = node.v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const GumboNode& child = *static_cast<const GumboNode*>(children.data[i]);
            if (IsText(child)) {
                prose += CharacterCount(
                    ReadableText(page.Slice(page.Start(child), page.CloseStart(child))));
            } else if (child.type == GUMBO_NODE_ELEMENT && IsProseTag(child.v.element.tag)) {
                prose += CharacterCount(OwnText(page, child));
            }
        }
        if (prose > bestProse && page.Written(node) && ChildrenInPlace(page, node)) {
            best = &node;
            bestProse = prose;
        }
        return true;
    });
    if (best == nullptr) return std::nullopt;
    TextBlock block;
    block.contentStart = page.OpenEnd(*best);
    block.contentEnd = page.CloseStart(*best);
    const GumboVector& children = best->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        block.pieces.push_back(PieceOf(page, *static_cast<const GumboNode*>(children.data[i])));
    }
    return block;
}

// Whether a piece reads as a site's notice or as the chapter's title rather than its text.
bool ReadsAsNotice(const Piece& piece, std::string_view title) {
    static const std::vector<std::string> phrases = [] {
        std::vector<std::string> gbk;
        for (const char* phrase :
             {"请记住",   "本站",   "域名",     "首发",     "本章未完", "下一页",   "一秒记住",
              "天才一秒", "手机版", "手机阅读", "章节错误", "举报",     "加入书签", "最快更新",
              "无弹窗",   "www.",   "http",     ".com",     ".net",     ".org"}) {
            gbk.push_back(Gbk(phrase));
        }
        return gbk;
    }();
    const std::string heading = ReadableText(title);
    if (!heading.empty() && piece.text == heading) return true;
    if (CharacterCount(piece.text) >= kNoticeCharacters) return false;
    return std::any_of(phrases.begin(), phrases.end(), [&](const std::string& phrase) {
        return ContainsText(piece.text, phrase, true);
    });
}

// The prose pieces at one end of each block (from the start when `fromStart`).
int EndProse(const TextBlock& block, bool fromStart) {
    const int count = static_cast<int>(block.pieces.size());
    for (int k = 0; k < count; ++k) {
        const int i = fromStart ? k : count - 1 - k;
        if (block.pieces[i].kind == PieceKind::kProse) return i;
    }
    return -1;
}

int ProseCount(const TextBlock& block) {
    return static_cast<int>(
        std::count_if(block.pieces.begin(), block.pieces.end(),
                      [](const Piece& p) { return p.kind == PieceKind::kProse; }));
}

// Leaves out, at one end of a block, the prose that is no part of the chapter: notices and the
// chapter's title.
void SetAsideEnd(TextBlock& block, std::string_view title, bool fromStart) {
    for (int round = 0; round < kEndPieces && ProseCount(block) > 1; ++round) {
        Piece& piece = block.pieces[EndProse(block, fromStart)];
        if (!ReadsAsNotice(piece, title)) return;
        piece.kind = PieceKind::kOther;
    }
}

// Where the chapter lies in its page.
struct ChapterBounds {
    size_t start = 0;
    size_t end = 0;
};

// Where the chapter starts in a block: behind whatever comes before its first prose, or the
// block's start when nothing does (or `wholeBlock`).
size_t ChapterStart(const TextBlock& block, bool wholeBlock) {
    if (!wholeBlock) {
        for (int i = EndProse(block, true) - 1; i >= 0; --i) {
            if (block.pieces[i].kind != PieceKind::kFiller) return block.pieces[i].end;
        }
    }
    return block.contentStart;
}

// Where it ends: before whatever comes after its last prose, or at the block's end.
size_t ChapterEnd(const TextBlock& block, bool wholeBlock) {
    if (!wholeBlock) {
        for (size_t i = EndProse(block, false) + 1; i < block.pieces.size(); ++i) {
            if (block.pieces[i].kind != PieceKind::kFiller) return block.pieces[i].start;
        }
    }
    return block.contentEnd;
}

// The shortest markup ending at each page's chapter start, the same on every page, whose first
// occurrence there is at that place. Where the markup differs from page to page (a notice naming
// the chapter's address), the text the pages share right before their chapters is tried.
std::optional<std::string> LeftMarker(const std::vector<ChapterPage>& pages,
                                      const std::vector<ChapterBounds>& spans) {
    const std::string_view first = pages[0].page;
    const size_t start = spans[0].start;
    const auto firstThere = [&](std::string_view marker) {
        for (size_t p = 0; p < pages.size(); ++p) {
            if (spans[p].start < marker.size() ||
                FindText(pages[p].page, marker) !=
                    static_cast<int>(spans[p].start - marker.size()) + 1) {
                return false;
            }
        }
        return true;
    };
    size_t from = start;
    for (int tags = 0; tags < kMarkerTags && from > 0; ++tags) {
        from = first.rfind('<', from - 1);
        if (from == std::string_view::npos) break;
        std::string_view marker = first.substr(from, start - from);
        size_t shared = 0;
        while (shared < marker.size() &&
               std::all_of(spans.begin(), spans.end(), [&](const ChapterBounds& span) {
                   const size_t p = &span - spans.data();
                   return span.start > shared &&
                          pages[p].page[span.start - 1 - shared] == first[start - 1 - shared];
               })) {
            ++shared;
        }
        if (shared == marker.size()) {
            if (firstThere(marker)) return std::string(marker);
            continue;
        }
        // Every longer stretch differs too: the shared text, from a character's start and not
        // in the middle of a word or number (the chapter's, which the next chapter changes).
        size_t boundary = from;
        while (boundary < start - shared) boundary += CharLength(first, boundary);
        while (boundary < start && IsAsciiAlnum(first[boundary])) ++boundary;
        marker = first.substr(boundary, start - boundary);
        if (!marker.empty() && firstThere(marker)) return std::string(marker);
        return std::nullopt;
    }
    return std::nullopt;
}

// The shortest markup starting at each page's chapter end, the same on every page, that comes
// first there after the chapter's start; where it differs from page to page, the text the pages
// share right after their chapters.
std::optional<std::string> RightMarker(const std::vector<ChapterPage>& pages,
                                       const std::vector<ChapterBounds>& spans) {
    const std::string_view first = pages[0].page;
    const size_t end = spans[0].end;
    const auto firstThere = [&](std::string_view marker) {
        for (size_t p = 0; p < pages.size(); ++p) {
            if (FindText(pages[p].page, marker, static_cast<int>(spans[p].start) + 1) !=
                static_cast<int>(spans[p].end) + 1) {
                return false;
            }
        }
        return true;
    };
    size_t to = end;
    for (int tags = 0; tags < kMarkerTags && to < first.size(); ++tags) {
        to = first.find('>', to);
        if (to == std::string_view::npos) break;
        ++to;
        std::string_view marker = first.substr(end, to - end);
        size_t shared = 0;
        while (shared < marker.size() &&
               std::all_of(spans.begin(), spans.end(), [&](const ChapterBounds& span) {
                   const size_t p = &span - spans.data();
                   return span.end + shared < pages[p].page.size() &&
                          pages[p].page[span.end + shared] == first[end + shared];
               })) {
            ++shared;
        }
        if (shared == marker.size()) {
            if (firstThere(marker)) return std::string(marker);
            continue;
        }
        // Every longer stretch differs too: the shared text, in whole characters and not up to
        // the middle of a word or number, or none.
        size_t whole = 0;
        while (whole < shared && whole + CharLength(first, end + whole) <= shared) {
            whole += CharLength(first, end + whole);
        }
        while (whole > 0 && IsAsciiAlnum(first[end + whole - 1])) --whole;
        marker = first.substr(end, whole);
        if (!marker.empty() && firstThere(marker)) return std::string(marker);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

MarkerProposal ProposeMarkers(const std::vector<ChapterPage>& pages) {
    MarkerProposal proposal;
    if (pages.empty()) return proposal;
    std::vector<TextBlock> blocks;
    for (const ChapterPage& page : pages) {
        const HtmlPage html(page.page);
        std::optional<TextBlock> block = FindTextBlock(html);
        if (!block) {
            proposal.failure = ContainsText(page.page, "<script", true)
                                   ? ProposalFailure::kScriptWrittenText
                                   : ProposalFailure::kNoTextBlock;
            return proposal;
        }
        blocks.push_back(std::move(*block));
    }
    for (size_t p = 0; p < blocks.size(); ++p) {
        SetAsideEnd(blocks[p], pages[p].title, true);
        SetAsideEnd(blocks[p], pages[p].title, false);
    }
    // The chapter without what surrounds it; where no marker takes in just that, the block.
    std::vector<ChapterBounds> spans(blocks.size());
    std::optional<std::string> left;
    std::optional<std::string> right;
    for (const bool wholeBlock : {false, true}) {
        for (size_t p = 0; p < blocks.size(); ++p) {
            spans[p].start = ChapterStart(blocks[p], wholeBlock);
        }
        if ((left = LeftMarker(pages, spans))) break;
    }
    for (const bool wholeBlock : {false, true}) {
        for (size_t p = 0; p < blocks.size(); ++p) spans[p].end = ChapterEnd(blocks[p], wholeBlock);
        if (left && (right = RightMarker(pages, spans))) break;
    }
    if (left && right) {
        // A text every page shows alike is the site's, not a chapter (a footer, where a script
        // writes the chapter in).
        const std::string firstText =
            ReadableText(pages[0].page.substr(spans[0].start, spans[0].end - spans[0].start));
        const bool alike = pages.size() > 1 &&
                           std::all_of(spans.begin(), spans.end(), [&](const ChapterBounds& span) {
                               const size_t p = &span - spans.data();
                               return ReadableText(pages[p].page.substr(
                                          span.start, span.end - span.start)) == firstText;
                           });
        const bool holdText =
            std::all_of(spans.begin(), spans.end(),
                        [](const ChapterBounds& span) { return span.start < span.end; });
        if (!holdText) {
            proposal.failure = ProposalFailure::kMarkersNotUnique;
            return proposal;
        }
        if (!alike) return {ProposalFailure::kNone, *left, *right};
        proposal.failure = ContainsText(pages[0].page, "<script", true)
                               ? ProposalFailure::kScriptWrittenText
                               : ProposalFailure::kNoTextBlock;
        return proposal;
    }
    proposal.failure = ProposalFailure::kMarkersNotUnique;
    return proposal;
}

}  // namespace lorvane
