// A fresh folder per test for the rule file, and rule files written in the writer's layout from
// UTF-8 lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/files/file_io.h"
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

class RuleFolderTest : public ::testing::Test {
  protected:
    void Store(std::string_view bytes) const { ASSERT_TRUE(WriteFileAtomically(file_, bytes)); }
    std::string Stored() const { return ReadWholeFile(file_).value_or("<missing>"); }

    testing::TemporaryWorkDir dir_;
    const std::filesystem::path folder_ = dir_.Path();
    const std::filesystem::path file_ = folder_ / "下载配置.xml";
};

}  // namespace lorvane
