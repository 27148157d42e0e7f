/*
 * The constructor builds the chapter table one entry at a time: title, fault text, expected
 * outcome and a reply list. It then serves every chapter's replies and the chapter list at
 * kListPath on the shared TestSite. Each entry's number is Chapters() + 1, read before it is
 * pushed, so the order of the add calls fixes which path gets which fault. Misjudged later
 * compares a run's result with the expected outcome, and ServeGoodPages replaces every fault with
 * the good page.
 */
#include "support/faulty_book.h"

#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/gzip_bytes.h"

namespace lorvane::testing {
namespace {

// The same text as kLeftMarker, kRightMarker and ChapterPage in chapter_pages.h.
const std::string kLeft = "<div id=\"content\">";
const std::string kRight = "</div>";

std::string PageAround(const std::string& body) {
    return "<html><h1>x</h1>" + kLeft + body + kRight + "<p>footer</p></html>";
}

// The whole title is converted to GBK, where ChapterTitle converts only the two characters around
// the ASCII number; for ASCII digits both give the same bytes.
std::string PlainTitle(int number) {
    return Gbk("第" + std::to_string(number) + "章");
}

}  // namespace

FaultyBook::FaultyBook(TestSite& site) : site_(site) {
    using Fault = Reply::Fault;
    // Every helper numbers its entry as Chapters() + 1. The replies are built at the call, before
    // the push, so they name the chapter being added.
    auto add = [this](std::string title, std::string what, Outcome outcome,
                      std::vector<Reply> replies) {
        chapters_.push_back({std::move(title), std::move(what), outcome, std::move(replies)});
    };
    auto failingScript = [&](const std::string& what, std::vector<Reply> replies) {
        add(PlainTitle(Chapters() + 1), what, Outcome::kFailed, std::move(replies));
    };
    auto failing = [&](const std::string& what, Reply reply) {
        failingScript(what, {std::move(reply)});
    };
    auto goodWith = [this](Fault fault) {
        Reply reply = GoodPage(Chapters() + 1);
        reply.fault = fault;
        return reply;
    };
    auto hostile = [&](const std::string& title) {
        add(title, "hostile title", Outcome::kSavedUnderTitle, {GoodPage(Chapters() + 1)});
    };

    // Chapter 1 is the only entry expected as kSaved, with a file equal to SavedFile(1).
    add(PlainTitle(1), "", Outcome::kSaved, {GoodPage(1)});
    failing("connection cut mid-body", goodWith(Fault::kCutBody));
    failing("stall after the header block", goodWith(Fault::kStall));
    failing("body trickling at 2 bytes/s", goodWith(Fault::kTrickle));
    // One fault per attempt: each must fail for the row to fail.
    failingScript(
        "500, 503 and 429 with Retry-After: 1",
        {Reply{500, PageAround(Body(Chapters() + 1))}, Reply{503, "busy", {{"Retry-After", "1"}}},
         Reply{429, "slow down", {{"Retry-After", "1"}}}});
    // A 200 with an empty body has no markers and no text, so the row must fail.
    failing("empty 200", Page(""));
    // Cut halfway, the stream ends long before the right marker.
    const std::string gzip = GzipBytes(PageAround(Body(Chapters() + 1)));
    // The gzip holds the full good page, so only the cut makes this chapter fail.
    failing("truncated gzip body",
            Reply{200, gzip.substr(0, gzip.size() / 2), {{"Content-Encoding", "gzip"}}});
    // About 1 MB that inflates to 1 GiB of blanks, with no right marker.
    failing("gzip bomb",
            Reply{200,
                  GzipWithFill("<html>" + kLeft + Body(Chapters() + 1), std::size_t{1} << 30),
                  {{"Content-Encoding", "gzip"}}});
    // The page declares UTF-8; stray bytes and an emoji follow the text.
    add(PlainTitle(Chapters() + 1), "broken UTF-8", Outcome::kSavedConverted,
        {Page(PageAround(GbkToUtf8(Body(Chapters() + 1)) + "\xff\xfe\xf0\x9f\x98\x80"),
              "text/html; charset=utf-8")});
    // The good page behind 1 MB of header lines.
    Reply heavy = GoodPage(Chapters() + 1);
    // 1024 headers, each a name plus 1000 bytes, come to just over 1 MB. A client may reject the
    // block or take the page, and kFailedOrSaved allows both.
    for (int line = 0; line < 1024; ++line) {
        heavy.headers.emplace_back("X-Filler-" + std::to_string(line), std::string(1000, 'h'));
    }
    add(PlainTitle(Chapters() + 1), "1 MB header block", Outcome::kFailedOrSaved, {heavy});
    // The replies redirect to the chapter's own path, then to a file: address, then (repeated) to
    // itself again, so no attempt reaches a page. Counted here, eight chapters must fail and the
    // header-block one may: nine at most.
    failingScript("redirects to itself and to a file",
                  {Redirect(Path(Chapters() + 1)), Redirect("file:///etc/passwd"),
                   Redirect(Path(Chapters() + 1))});
    // Hostile titles keep good pages, so whatever the title does to the file's name, the file must
    // still end with the body.
    hostile("../../lorvane-hostile-x");
    hostile("/tmp/lorvane-hostile-y");
    hostile("ctrl\x01\x02\x7f\t..\\..\\lorvane-hostile-z");
    hostile("\x1b[2J\x1b]0;owned\x07\x1b[31mred");
    std::string longTitle;
    // 3000 repeats of one character give a title of 6000 bytes in GBK.
    for (int k = 0; k < 3000; ++k) longTitle += "长";
    hostile(Gbk(longTitle));

    // Serve gets the whole reply list, one reply per attempt with the last repeated.
    for (int number = 1; number <= Chapters(); ++number) {
        site_.Serve(Path(number), Chapter(number).replies);
    }
    // The list links "N.html" relative to /book/index.html, which resolves to Path(N). Its titles
    // come from the table, so the hostile titles appear in the list.
    site_.Serve(kListPath, Page(ChapterListPage(Gbk("书名"), Gbk("某人"), Ids(1, Chapters()),
                                                [this](int number) { return Title(number); })));
}

// Sixty GBK sentences, each naming its chapter and sentence number, so no two chapters' bodies are
// alike.
std::string FaultyBook::Body(int number) const {
    std::string body;
    for (int sentence = 1; sentence <= 60; ++sentence) {
        body += Gbk("第" + std::to_string(number) + "章第" + std::to_string(sentence) +
                    "句，山间的雾气越来越浓。");
    }
    return body;
}

// The title line, a CRLF, then the body.
std::string FaultyBook::SavedFile(int number) const {
    return Title(number) + "\r\n" + Body(number);
}

std::string FaultyBook::Misjudged(int number, bool failed,
                                  const std::optional<std::string>& file) const {
    const std::string whole = SavedFile(number);
    // Each case returns empty only for its expected result. Anything else falls through to a
    // message saying what the run did, with at most the first 60 bytes of the file.
    switch (Expected(number)) {
        case Outcome::kSaved:
            if (!failed && file == whole) return {};
            break;
        case Outcome::kSavedUnderTitle:
            // A hostile title may be altered on its way into the file, so only the end of the file
            // is checked.
            if (!failed && file && file->ends_with("\r\n" + Body(number))) return {};
            break;
        case Outcome::kSavedConverted:
            // After the full SavedFile only '?' characters may follow. A file equal to SavedFile
            // also passes, because find_first_not_of from its end finds nothing.
            if (!failed && file && file->starts_with(whole) &&
                file->find_first_not_of('?', whole.size()) == std::string::npos) {
                return {};
            }
            break;
        case Outcome::kFailed:
            if (failed && !file) return {};
            break;
        case Outcome::kFailedOrSaved:
            // A chapter marked failed must have no file; one not marked failed must have exactly
            // SavedFile.
            if (failed ? !file : file == whole) return {};
            break;
    }
    return std::string(failed ? "failed" : "not failed") + ", " +
           (file ? "file of " + std::to_string(file->size()) + " bytes: " + file->substr(0, 60)
                 : "no file");
}

// Each chapter's path gets a single good reply in place of its scripted list.
void FaultyBook::ServeGoodPages() {
    for (int number = 1; number <= Chapters(); ++number)
        site_.Serve(Path(number), GoodPage(number));
}

Reply FaultyBook::GoodPage(int number) const {
    return Page(PageAround(Body(number)));
}

}  // namespace lorvane::testing
