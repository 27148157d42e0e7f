#include "support/novel_sites.h"

#include <algorithm>

#include "core/text/gbk_text.h"

namespace lorvane::testing {
namespace {

std::string Join(const std::vector<std::string>& parts, const std::string& before,
                 const std::string& after) {
    std::string text;
    for (const std::string& part : parts) text += before + part + after;
    return text;
}

// A page as the site sends it: GBK bytes, or UTF-8 declared in its Content-Type.
Reply GbkPage(const std::string& utf8) {
    return Page(Utf8ToGbk(utf8));
}
Reply Utf8Page(const std::string& utf8) {
    return Page(utf8, "text/html; charset=utf-8");
}

// dl/dd under "最新章节" (the newest six, newest first) and "正文"; relative addresses; title in
// <h1>, author after "作&nbsp;&nbsp;者：", a "作者：" in a meta description first; text in
// div#content with <br />, a notice naming the chapter's own address and another at its end. GBK.
std::vector<std::string> ServeLatestBlockList(TestSite& site, const Novel& novel) {
    const std::string folder = "/book/1024/";
    const auto id = [](size_t k) { return std::to_string(5000 + 3 * k); };
    const auto link = [&](size_t k) {
        return "<dd><a href=\"" + id(k) + ".html\">" + novel.chapters[k].title + "</a></dd>\n";
    };
    const size_t count = novel.chapters.size();
    std::string list =
        "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=gbk\" /><title>" +
        novel.title + "最新章节列表_" + novel.title + "全文阅读_笔下小说网</title>\n" +
        "<meta name=\"description\" content=\"" + novel.title + "，作者：" + novel.author +
        "，最新章节" + novel.chapters.back().title +
        "\" />\n</head><body>\n<div class=\"header\">" + "<a href=\"/\">首页</a>";
    for (int sort = 1; sort <= 6; ++sort) {
        list +=
            "<a href=\"/sort/" + std::to_string(sort) + "/\">分类" + std::to_string(sort) + "</a>";
    }
    list += "</div>\n<div id=\"maininfo\"><div id=\"info\"><h1>" + novel.title +
            "</h1>\n<p>作&nbsp;&nbsp;&nbsp;&nbsp;者：" + novel.author +
            "</p>\n<p>最新章节：<a href=\"" + id(count - 1) + ".html\">" +
            novel.chapters.back().title + "</a></p></div></div>\n" +
            "<div class=\"box_con\"><div id=\"list\"><dl>\n<dt>《" + novel.title +
            "》最新章节（提示：已启用缓存技术，最新章节可能会延时显示）</dt>\n";
    for (size_t k = count; k > 0 && k + 6 > count; --k) list += link(k - 1);
    list += "<dt>《" + novel.title + "》正文</dt>\n";
    for (size_t k = 0; k < count; ++k) list += link(k);
    list +=
        "</dl></div></div>\n<div class=\"footer\"><p>本站所有小说为转载作品</p></div>"
        "</body></html>";
    site.Serve(folder, GbkPage(list));

    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        const std::string body =
            Join(novel.chapters[k].paragraphs, "&nbsp;&nbsp;&nbsp;&nbsp;", "<br /><br />");
        const std::string nav = "<a href=\"" + id(k == 0 ? k : k - 1) +
                                ".html\">上一章</a> &larr; <a href=\"./\">章节目录</a> &rarr; "
                                "<a href=\"" +
                                id(std::min(k + 1, count - 1)) + ".html\">下一章</a>";
        site.Serve(folder + id(k) + ".html",
                   GbkPage("<html><head><title>" + novel.chapters[k].title + "_" + novel.title +
                           "</title><script src=\"/js/common.js\"></script></head><body>\n"
                           "<div class=\"content_read\"><div class=\"bookname\"><h1>" +
                           novel.chapters[k].title + "</h1>\n<div class=\"bottem1\">" + nav +
                           "</div></div>\n<script>chaptererror();</script><div id=\"content\">" +
                           body + "https://www.bixia.cc" + folder + id(k) +
                           ".html<br />请记住本书首发域名：www.bixia.cc。笔下小说网手机版阅读网址："
                           "m.bixia.cc</div>\n<div class=\"bottem2\">" +
                           nav + "</div></div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// ul/li with single quotes, blanks around "=", more attributes, root-relative addresses, a
// "开始阅读" link to the first chapter, other books' chapters in the same markup after it; title
// and author only in og:meta (the <h1> is the site's logo); text in <p>, a notice paragraph at its
// end. UTF-8.
std::vector<std::string> ServeQuotedList(TestSite& site, const Novel& novel) {
    const std::string folder = "/book/3021/";
    const auto id = [](size_t k) { return std::to_string(88001 + k * k); };
    const auto item = [](const std::string& address, const std::string& title) {
        return "<li class='chapter-item' data-id='" + address.substr(address.rfind('/') + 1) +
               "'><a  title = '" + title + "' href = '" + address + "' target='_blank'>" + title +
               "</a></li>\n";
    };
    std::string list =
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + novel.title +
        "(" + novel.author + ")最新章节_书香阁</title>\n" +
        "<meta property=\"og:type\" content=\"novel\"/>\n<meta property=\"og:novel:book_name\" "
        "content=\"" +
        novel.title + "\"/>\n<meta property=\"og:novel:author\" content=\"" + novel.author +
        "\"/>\n</head><body><header><h1 class=\"logo\"><a href=\"/\">书香阁</a></h1></header>\n" +
        "<div class=\"book\"><a class=\"read-btn\" href=\"" + folder + id(0) +
        ".html\">开始阅读</a>\n<ul class='chapter-list'>\n";
    for (size_t k = 0; k < novel.chapters.size(); ++k) {
        list += item(folder + id(k) + ".html", novel.chapters[k].title);
    }
    list += "</ul></div>\n<aside><h3>同类推荐</h3><ul class='chapter-list'>\n";
    int other = 11;
    for (const char* address : {"/book/4410/12.html", "/book/4410/13.html", "/book/5123/7.html"}) {
        list += item(address, "第" + std::to_string(++other) + "章 别人的书");
    }
    list += "</ul></aside></body></html>";
    site.Serve(folder, Utf8Page(list));

    std::vector<std::string> bodies;
    const size_t count = novel.chapters.size();
    for (size_t k = 0; k < count; ++k) {
        const std::string body = "\n" + Join(novel.chapters[k].paragraphs, "<p>　　", "</p>");
        site.Serve(
            folder + id(k) + ".html",
            Utf8Page("<html><head><meta charset=\"utf-8\"><title>" + novel.chapters[k].title + "_" +
                     novel.title +
                     "_书香阁</title></head><body>\n<div class=\"read-main\"><h3 "
                     "class=\"j_chapterName\">" +
                     novel.chapters[k].title + "</h3>\n<div class=\"read-content j_readContent\">" +
                     body +
                     "<p>请记住本书首发域名：www.shuxiangge.com。书香阁手机版阅读网址："
                     "m.shuxiangge.com</p>\n</div>\n<div class=\"chapter-control\"><a "
                     "href=\"" +
                     folder + id(k == 0 ? k : k - 1) + ".html\">上一章</a><a href=\"" + folder +
                     "\">目录</a><a href=\"" + folder + id(std::min(k + 1, count - 1)) +
                     ".html\">下一章</a></div></div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// A table of full addresses, three chapters a row, after a "最新章节：" link; title in <h2>,
// author in a link after "作者："; text in dd#contents with <br />, after a notice. GBK.
std::vector<std::string> ServeTableOfFullAddresses(TestSite& site, const Novel& novel) {
    const std::string folder = "/html/7/7321/";
    const auto id = [](size_t k) { return std::to_string(1000 + k); };
    const size_t count = novel.chapters.size();
    std::string list =
        "<html><head><meta charset=\"gb2312\"><title>" + novel.title + " - " + novel.author +
        " - 顶点小说</title></head><body>\n<div class=\"nav\"><a href=\"/\">顶点小说</a> &gt; "
        "<a href=\"" +
        folder + "\">" + novel.title + "</a></div>\n<div class=\"title\"><h2>" + novel.title +
        "</h2><div class=\"author\">作者：<a href=\"/author/" + novel.author +
        ".html\" target=\"_blank\">" + novel.author + "</a></div></div>\n" +
        "<div class=\"info\">最新章节：<a href=\"" + id(count - 1) + ".html\">" +
        novel.chapters.back().title + "</a></div>\n" +
        "<table class=\"css\" cellspacing=\"1\" cellpadding=\"0\">\n";
    for (size_t k = 0; k < count; k += 3) {
        list += "<tr>";
        for (size_t cell = k; cell < k + 3; ++cell) {
            list += cell < count
                        ? "<td class=\"ccss\"><a href=\"" + site.Address(folder + id(cell)) +
                              ".html\">" + novel.chapters[cell].title + "</a></td>"
                        : std::string("<td class=\"ccss\">&nbsp;</td>");
        }
        list += "</tr>\n";
    }
    list += "</table>\n<div class=\"footer\">顶点小说 www.dingdian.com</div></body></html>";
    site.Serve(folder + "index.html", GbkPage(list));

    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        std::string body;
        for (const std::string& paragraph : novel.chapters[k].paragraphs) {
            body += "<br />" + paragraph;
        }
        const std::string nav = "<dd><h3><a href=\"" + id(k == 0 ? k : k - 1) +
                                ".html\">上一页</a> ← <a href=\"index.html\">返回目录</a> → "
                                "<a href=\"" +
                                id(std::min(k + 1, count - 1)) + ".html\">下一页</a></h3></dd>";
        site.Serve(folder + id(k) + ".html",
                   GbkPage("<html><head><title>" + novel.chapters[k].title +
                           "</title></head><body><div class=\"bdsub\"><dl><dd><h1>" +
                           novel.chapters[k].title + "</h1></dd>\n" + nav +
                           "\n<dd id=\"contents\">一秒记住【顶点小说 "
                           "www.dingdian.com】，精彩小说无弹窗免费阅读！" +
                           body + "</dd>\n" + nav + "</dl></div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// Volumes with headings, relative "./" addresses, the newest chapters after the list and other
// books' chapters in a sidebar before it; title in <h1 class>, author after "作者:"; text in a
// div with an ad block at its start. UTF-8.
std::vector<std::string> ServeVolumes(TestSite& site, const Novel& novel) {
    const std::string folder = "/b/515/";
    const auto name = [](size_t k) { return "515_" + std::to_string(k + 1) + ".html"; };
    const auto link = [&](size_t k) {
        return "<li><a href=\"./" + name(k) + "\">" + novel.chapters[k].title + "</a></li>\n";
    };
    const size_t count = novel.chapters.size();
    const size_t firstVolume = (count + 1) / 2;
    std::string list =
        "<html><head><meta charset=\"utf-8\"><title>" + novel.title + "_" + novel.author +
        "_书海阁</title></head><body>\n<div class=\"side\"><h3>热门推荐</h3><ul><li><a "
        "href=\"/b/77/77_3.html\">第3章 别的书</a></li><li><a href=\"/b/77/77_4.html\">第4章 "
        "别的书</a></li></ul></div>\n<div class=\"book-info\"><h1 class=\"book-title\">" +
        novel.title + "</h1><p class=\"author\">作者:" + novel.author + "</p></div>\n" +
        "<div class=\"catalog\">\n<div class=\"volume\"><h2 class=\"volume-title\">第一卷 "
        "风起</h2><ul>\n";
    for (size_t k = 0; k < firstVolume; ++k) list += link(k);
    list += "</ul></div>\n<div class=\"volume\"><h2 class=\"volume-title\">第二卷 云涌</h2><ul>\n";
    for (size_t k = firstVolume; k < count; ++k) list += link(k);
    list += "</ul></div>\n</div>\n<div class=\"latest\"><h3>最新章节</h3><ul>\n";
    for (size_t k = count; k > 0 && k + 3 > count; --k) list += link(k - 1);
    list += "</ul></div></body></html>";
    site.Serve(folder, Utf8Page(list));

    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        const std::string body = Join(novel.chapters[k].paragraphs, "", "<br/><br/>");
        site.Serve(
            folder + name(k),
            Utf8Page("<html><head><meta charset=\"utf-8\"><title>" + novel.chapters[k].title + "-" +
                     novel.title + "</title></head><body>\n<div class=\"reader\"><h1>" +
                     novel.chapters[k].title +
                     "</h1>\n<div id=\"chaptercontent\" class=\"content\"><div "
                     "class=\"ad\"><script>ad_top();</script></div>" +
                     body + "</div>\n<div class=\"pager\"><a href=\"./" + name(k == 0 ? k : k - 1) +
                     "\">上一章</a><a href=\"./\">目录</a><a "
                     "href=\"./" +
                     name(std::min(k + 1, count - 1)) +
                     "\">下一章</a></div>\n</div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// Links in paragraphs with title attributes, other books' chapters of the same folder below; the
// site's logo in an <h1> before the book's; author in a <span> among others; text in div#txt with
// <br/>, a comment and an ad block at its end. GBK.
std::vector<std::string> ServeParagraphList(TestSite& site, const Novel& novel) {
    const auto address = [](int book, size_t k) {
        return "/novel/" + std::to_string(book) + "_" + std::to_string(k + 1) + ".html";
    };
    const auto link = [&](int book, size_t k, const std::string& title) {
        return "<p><a href=\"" + address(book, k) + "\" title=\"" + title + "\">" + title +
               "</a></p>\n";
    };
    const size_t count = novel.chapters.size();
    std::string list =
        "<html><head><meta http-equiv=\"content-type\" content=\"text/html;charset=gbk\"><title>" +
        novel.title +
        "_墨香书屋</title></head><body>\n<h1 id=\"logo\"><a "
        "href=\"/\">墨香书屋</a></h1>\n<div class=\"head\"><h1>" +
        novel.title + "</h1><div class=\"meta\"><span>类型：仙侠</span><span>作者：" +
        novel.author + "</span><span>状态：连载中</span></div></div>\n<div class=\"chapters\">\n";
    for (size_t k = 0; k < count; ++k) list += link(868, k, novel.chapters[k].title);
    list += "</div>\n<div class=\"other\">\n";
    for (size_t k = 0; k < 3; ++k) list += link(512, k, "第" + std::to_string(k + 1) + "章 旧事");
    list += "</div></body></html>";
    site.Serve("/novel/868.html", GbkPage(list));

    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        const std::string body = Join(novel.chapters[k].paragraphs, "", "<br/><br/>") + "\n";
        site.Serve(address(868, k),
                   GbkPage("<html><head><title>" + novel.chapters[k].title +
                           "</title><script>var bookid=868;</script></head><body>\n"
                           "<div class=\"nav\"><a href=\"/\">墨香书屋</a> &gt; <a "
                           "href=\"/novel/868.html\">" +
                           novel.title + "</a></div>\n<div id=\"txt\">" + body +
                           "<!--ad start--><div class=\"ad\">广告位招租</div></div>\n" +
                           "<div class=\"link\"><a href=\"" + address(868, k == 0 ? k : k - 1) +
                           "\">上一章</a><a href=\"" + address(868, std::min(k + 1, count - 1)) +
                           "\">下一章</a></div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// Links straight in a div, side by side, to addresses that differ in their query, the newest three
// in a div of the same markup above; title in a link in <h1>, author after "<b>作者</b>："; text in
// paragraphs after one holding the chapter's title (left out from its "</p>", the first on the
// page), a notice block after them. GBK.
std::vector<std::string> ServeQueryAddresses(TestSite& site, const Novel& novel) {
    const std::string folder = "/modules/article/";
    const auto address = [](size_t k) {
        return "reader.php?aid=42&cid=" + std::to_string(7001 + k);
    };
    const auto link = [&](size_t k) {
        return "<a href=\"" + address(k) + "\">" + novel.chapters[k].title + "</a>&nbsp;&nbsp;\n";
    };
    const size_t count = novel.chapters.size();
    std::string list = "<html><head><title>" + novel.title + "</title></head><body>\n" +
                       "<div class=\"bookinfo\"><h1><a href=\"reader.php?aid=42\">" + novel.title +
                       "</a></h1><div class=\"small\"><b>作者</b>：<a href=\"/author.php?id=9\">" +
                       novel.author + "</a></div></div>\n<div class=\"mulu_title\">最新章节</div>" +
                       "<div class=\"mulu\">";
    for (size_t k = count; k > 0 && k + 3 > count; --k) list += link(k - 1);
    list += "</div>\n<div class=\"mulu_title\">正文</div><div class=\"mulu\">";
    for (size_t k = 0; k < count; ++k) list += link(k);
    list += "</div>\n</body></html>";
    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        bodies.push_back(Utf8ToGbk(Join(novel.chapters[k].paragraphs, "<p>", "</p>")));
    }
    // One script answers the list and, by their query, the chapters.
    site.Handle(folder + "reader.php", [list, bodies, novel](const Request& request) {
        const size_t at = request.query.find("cid=");
        if (at == std::string::npos) return GbkPage(list);
        const size_t k = std::stoul(request.query.substr(at + 4)) - 7001;
        if (k >= bodies.size()) return Reply{404, "no such chapter"};
        return Page(Utf8ToGbk("<html><head><title>" + novel.chapters[k].title +
                              "</title></head><body><div id=\"htmlContent\" "
                              "class=\"contentbox\"><p>" +
                              novel.chapters[k].title + "</p>") +
                    bodies[k] +
                    Utf8ToGbk("<div id=\"center_tip\"><b>最新网址：www.quanben.la</b></div>"
                              "</div></body></html>"));
    });
    return bodies;
}

// Chapters numbered across all the site's books ("/chapter/1001.html"), so that other books'
// newest chapters in the sidebar after the list have the list's address form; a volume of VIP
// chapters in a block of its own class; the title only in the <title>; text in <div> after the
// chapter's heading. UTF-8.
std::vector<std::string> ServeSiteWideNumbers(TestSite& site, const Novel& novel) {
    const auto address = [](size_t k) {
        return "/chapter/" + std::to_string(1001 + 7 * k) + ".html";
    };
    const auto item = [](const std::string& path, const std::string& title) {
        return "<li><a href=\"" + path + "\">" + title + "</a></li>";
    };
    const size_t count = novel.chapters.size();
    const size_t free = count - count / 3;
    std::string list = "<html><head><meta charset=\"utf-8\"><title>" + novel.title +
                       "最新章节</title></head><body>\n<div class=\"info\"><p>作者：" +
                       novel.author + "</p></div>\n<div class=\"volume\"><ul>";
    for (size_t k = 0; k < free; ++k) list += item(address(k), novel.chapters[k].title);
    list += "</ul></div>\n<div class=\"volume vip\"><ul>";
    for (size_t k = free; k < count; ++k) list += item(address(k), novel.chapters[k].title);
    list += "</ul></div>\n<div class=\"side\"><ul>";
    for (int other = 0; other < 3; ++other) {
        list += item("/chapter/" + std::to_string(5003 + other) + ".html",
                     "第" + std::to_string(40 + other) + "章 别人的书");
    }
    site.Serve("/book/5566.html", Utf8Page(list + "</ul></div></body></html>"));

    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        const std::string body = Join(novel.chapters[k].paragraphs, "　　", "<br>\n");
        site.Serve(address(k), Utf8Page("<html><head><meta charset=\"utf-8\"></head><body><h1>" +
                                        novel.chapters[k].title + "</h1><div>" + body +
                                        "</div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// No <title> and no og:meta on any page: the book's name only in an <h2> in div.booktitle (the
// site's logo in the first <h2>), the author after it in the same div; a "最近阅读" block of other
// books, each with its author, and the section's <h3> between them and the list; text in
// div#booktext with <br>. GBK.
std::vector<std::string> ServeHeadingBesideAuthor(TestSite& site, const Novel& novel) {
    const std::string folder = "/read/2046/";
    const auto name = [](size_t k) { return std::to_string(31 + k) + ".html"; };
    const size_t count = novel.chapters.size();
    std::string list =
        "<html><head><meta charset=\"gbk\"><link rel=\"stylesheet\" href=\"/css/s.css\"></head>"
        "<body>\n<div id=\"top\"><h2 class=\"logo\"><a href=\"/\">云来阁</a></h2> <a "
        "href=\"/top/\">排行榜</a></div>\n"
        "<div class=\"bookbox\"><div class=\"booktitle\"><h2>" +
        novel.title + "</h2>\n<em>作者：" + novel.author +
        "</em></div><div class=\"intro\">少年离山，一路向北。</div></div>\n"
        "<div class=\"recent\"><h4>最近阅读</h4><ul>\n";
    for (const char* other : {"77", "903"}) {
        list += std::string("<li><a href=\"/read/") + other + "/\">别人的书" + other +
                "</a> <span>作者：某人" + other + "</span></li>\n";
    }
    list += "</ul></div>\n<div class=\"dir\"><h3>章节目录</h3><ul>\n";
    for (size_t k = 0; k < count; ++k) {
        list += "<li><a href=\"" + name(k) + "\">" + novel.chapters[k].title + "</a></li>\n";
    }
    site.Serve(folder, GbkPage(list + "</ul></div></body></html>"));

    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        const std::string body = Join(novel.chapters[k].paragraphs, "　　", "<br>\n");
        site.Serve(
            folder + name(k),
            GbkPage("<html><head><meta charset=\"gbk\"></head><body>\n<div "
                    "class=\"chapter\"><h2>" +
                    novel.chapters[k].title + "</h2>\n<div id=\"booktext\">" + body +
                    "</div>\n<div class=\"pages\"><a href=\"" + name(k == 0 ? k : k - 1) +
                    "\">上一章</a><a href=\"./\">目录</a><a " + "href=\"" +
                    name(std::min(k + 1, count - 1)) + "\">下一章</a></div></div></body></html>"));
        bodies.push_back(Utf8ToGbk(body));
    }
    return bodies;
}

// UTF-8; the author only in a credit, "某某 著", in the <title> and under the <h1>; the newest
// five chapters in a section before the table of contents, in the same markup; one script with
// the chapter in its query, written "&amp;" in the links (it answers only the real address); text
// in <p> paragraphs between a heading and the navigation.
std::vector<std::string> ServeCreditedAuthor(TestSite& site, const Novel& novel) {
    const auto item = [&](size_t k) {
        return "<li class=\"chapter-item\"><a class=\"chapter-link\" "
               "href=\"read.php?bid=9&amp;cid=" +
               std::to_string(k + 1) + "\">" + novel.chapters[k].title + "</a></li>";
    };
    const size_t count = novel.chapters.size();
    std::string list = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + novel.title +
                       " | " + novel.author + " 著</title></head><body><header><h1 " +
                       "class=\"novel-title\">" + novel.title + "</h1><div class=\"novel-meta\">" +
                       novel.author + " 著</div></header><section class=\"latest\"><h3>最近更新" +
                       "</h3><ul>";
    for (size_t k = count; k > 0 && k + 5 > count; --k) list += item(k - 1);
    list += "</ul></section><section class=\"toc\"><h3>目录</h3><ul>";
    for (size_t k = 0; k < count; ++k) list += item(k);
    list += "</ul></section></body></html>";
    std::vector<std::string> bodies;
    for (size_t k = 0; k < count; ++k) {
        bodies.push_back(Utf8ToGbk(Join(novel.chapters[k].paragraphs, "<p>", "</p>")));
    }
    site.Handle("/novel/read.php", [list, bodies, novel](const Request& request) {
        if (request.query == "bid=9") return Utf8Page(list);
        const std::string prefix = "bid=9&cid=";
        if (request.query.rfind(prefix, 0) != 0) return Reply{404, "no such page"};
        const size_t k = std::stoul("0" + request.query.substr(prefix.size())) - 1;
        if (k >= bodies.size()) return Reply{404, "no such chapter"};
        return Utf8Page(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + novel.chapters[k].title +
            "</title></head><body><main><h2 " + "class=\"chapter-title\">" +
            novel.chapters[k].title + "</h2><div class=\"chapter-body\">" + GbkToUtf8(bodies[k]) +
            "</div><nav><a href=\"read.php?bid=9\">目录</a></nav></main></body></html>");
    });
    return bodies;
}

}  // namespace

Novel SampleNovel(int chapters) {
    // "嘯" and "倉" end in "[" and "}" in GBK: no pattern may take them for its own.
    static const char* const kNames[] = {"初入江湖", "山门夜雨", "旧事重提", "剑嘯",
                                         "渡口",     "雪落无声", "倉促来信", "归途"};
    Novel novel{"雪夜行舟", "林深见鹿", {}};
    for (int n = 1; n <= chapters; ++n) {
        const std::string number = std::to_string(n);
        novel.chapters.push_back(
            {"第" + number + "章 " + kNames[(n - 1) % std::size(kNames)],
             {"少年走到山门前，抬头望见第" + number + "重石阶，石阶上落满了松针。",
              "风从谷底吹上来，带着潮湿的气味，这是他上山后的第" + number + "个清晨。",
              "他想起师父说过的话，心里默默数着脚下的台阶，一级，又一级。",
              "远处传来钟声，一声接一声，像是在催促什么，又像是在挽留什么。",
              "“第" + number + "段路，总得一步一步走完。”他低声说，继续向上。",
              // Every chapter ends alike, and that is still the chapter's text.
              "（本章完，求推荐票）"}});
    }
    return novel;
}

const std::vector<NovelSite>& NovelSites() {
    static const std::vector<NovelSite> sites = {
        {"LatestBlockAboveList", "/book/1024/", ServeLatestBlockList},
        {"QuotedListWithSidebar", "/book/3021/", ServeQuotedList},
        {"TableOfFullAddresses", "/html/7/7321/index.html", ServeTableOfFullAddresses},
        {"VolumesWithHeadings", "/b/515/", ServeVolumes},
        {"ParagraphLinks", "/novel/868.html", ServeParagraphList},
        {"QueryAddresses", "/modules/article/reader.php?aid=42", ServeQueryAddresses},
        {"SiteWideNumbers", "/book/5566.html", ServeSiteWideNumbers},
        {"HeadingBesideAuthor", "/read/2046/", ServeHeadingBesideAuthor},
        {"CreditedAuthor", "/novel/read.php?bid=9", ServeCreditedAuthor},
    };
    return sites;
}

std::vector<std::string> ServeScriptWrittenBook(TestSite& site, const Novel& novel) {
    const std::string folder = kScriptWrittenListPath;
    std::string list = "<html><head><title>" + novel.title + "</title></head><body><h1>" +
                       novel.title + "</h1><p>作者：" + novel.author + "</p><ul class=\"list\">\n";
    for (size_t k = 0; k < novel.chapters.size(); ++k) {
        list += "<li><a href=\"" + std::to_string(k + 1) + ".html\">" + novel.chapters[k].title +
                "</a></li>\n";
    }
    site.Serve(folder, Utf8Page(list + "</ul></body></html>"));
    for (size_t k = 0; k < novel.chapters.size(); ++k) {
        site.Serve(folder + std::to_string(k + 1) + ".html",
                   Utf8Page("<html><head><title>" + novel.chapters[k].title +
                            "</title></head><body><h1>" + novel.chapters[k].title +
                            "</h1><div id=\"content\"><p class=\"loading\">正在加载……</p></div>"
                            "<div class=\"footer\">本站所有小说均由网友上传，转载至本站只是为了"
                            "宣传，让更多读者欣赏。</div><script src=\"/js/read.js\"></script>"
                            "</body></html>"));
    }
    return {};
}

}  // namespace lorvane::testing
