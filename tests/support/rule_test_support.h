// A fresh folder per test for the rule file, rule files written in the writer's layout from UTF-8
// lines, and the rule that reads the test books served on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"

namespace lorvane {

// The file in the writer's layout with one rule element per line (given without the tab).
inline std::string RuleFileText(std::initializer_list<std::string_view> ruleLines) {
    std::string text = "<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点>";
    for (std::string_view line : ruleLines) {
        text += "\r\n\t";
        text += line;
    }
    text += "\r\n</小说站点>";
    return Gbk(text);
}

// A rule line in the writer's layout with all seven fields, as the rule window adds a rule.
inline std::string RuleLine(const std::string& name, const std::string& address,
                            const std::string& list) {
    return "<" + name + " 网址=\"" + address + "\" 章节列表正则表达式=\"" + list +
           "\" 小说名正则表达式=\"T\" 作者正则表达式=\"A\" 章节内容左侧=\"L\" 章节内容右侧=\"R\" "
           "页面抓取=\"假\"/>";
}

// The rules of three sites, for the tests that pass rules between rule files.
inline const std::string kAlpha = RuleLine("甲", "http://www.alpha.com/", "列甲");
inline const std::string kBeta = RuleLine("乙", "http://beta.org/", "列乙");
inline const std::string kGamma = RuleLine("丙", "http://gamma.net/", "列丙");

// The rule for a book at `site` ("http://127.0.0.1:PORT"): its list rows "<dd><a href=...>", its
// title in <h1>, its author after "作者：" in a <p>, each chapter in <div id="content">, read
// without the browser.
inline DownloadRule LoopbackSiteRule(const std::string& site,
                                     const std::string& name = Gbk("本地")) {
    DownloadRule rule;
    rule.name = name;
    rule.Field(RuleField::kAddress) = site + "/";
    rule.Field(RuleField::kListPattern) = "<dd><a href=\"(.*?)\">(.*?)</a></dd>";
    rule.Field(RuleField::kTitlePattern) = "<h1>(.*?)</h1>";
    rule.Field(RuleField::kAuthorPattern) = Gbk("<p>作者：(.*?)</p>");
    rule.Field(RuleField::kContentLeft) = "<div id=\"content\">";
    rule.Field(RuleField::kContentRight) = "</div>";
    rule.Field(RuleField::kPageCapture) = Gbk("假");
    return rule;
}

class RuleFolderTest : public ::testing::Test {
  protected:
    void Store(std::string_view bytes) const { ASSERT_TRUE(WriteFileAtomically(file_, bytes)); }
    std::string Stored() const { return ReadWholeFile(file_).value_or("<missing>"); }

    testing::TemporaryWorkDir dir_;
    const std::filesystem::path folder_ = dir_.Path();
    const std::filesystem::path file_ = folder_ / "下载配置.xml";
};

}  // namespace lorvane
