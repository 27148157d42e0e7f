// A serialised book on a loopback test site: its chapter-list page lists chapters by id, and a
// chapter's page and title follow its id, so the site can add chapters anywhere in the list.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/test_site.h"

namespace lorvane::testing {

class SerialBook {
  public:
    // `folder` is the path of the book's pages on the site ("/book/"); texts are GBK.
    SerialBook(TestSite& site, std::string folder, std::string author,
               std::string title = Gbk("书名"))
        : site_(site),
          folder_(std::move(folder)),
          author_(std::move(author)),
          title_(std::move(title)) {}

    std::string ListAddress() const { return site_.Address(ListPath()); }
    std::string ListPath() const { return folder_ + "index.html"; }
    std::string ChapterPath(int id) const { return folder_ + std::to_string(id) + ".html"; }
    std::string Text(int id) const {
        std::string text = author_ + Gbk("的第") + std::to_string(id) + Gbk("章。");
        for (int line = 0; line < 5; ++line) text += Gbk("山间的雾气越来越浓。<br/>");
        return text;
    }
    const std::string& Title() const { return title_; }
    const std::string& Author() const { return author_; }

    // The list page, and every listed chapter's page (their request counts start again).
    void Publish(const std::vector<int>& ids) {
        for (int id : ids) site_.Serve(ChapterPath(id), Page(ChapterPage(Text(id))));
        site_.Serve(ListPath(), Page(ChapterListPage(title_, author_, ids, ChapterTitle)));
    }

    // With an entity, as list pages often have: the chapter file's title line shows it cleaned.
    static std::string ChapterTitle(int id) {
        return Gbk("第") + std::to_string(id) + Gbk("章") + "&nbsp;" + Gbk("山路");
    }

  private:
    TestSite& site_;
    const std::string folder_;
    const std::string author_;
    const std::string title_;
};

inline std::vector<int> Joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> ids;
    for (const std::vector<int>& part : parts) ids.insert(ids.end(), part.begin(), part.end());
    return ids;
}

}  // namespace lorvane::testing
