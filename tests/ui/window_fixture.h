// A main window (with its rule window) opened in a fresh working directory.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <memory>

#include "core/files/file_io.h"
#include "core/pool/worker_pool.h"
#include "core/rules/rule_file.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
#include "ui/timed_notice.h"
#include "ui_test_support.h"

namespace lorvane::testing {

class WindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        window_.reset();
        LimitNoticeTimeouts(0);
    }

    void writeRuleFile(const std::string& gbk) {
        std::ofstream(DefaultRuleFilePath(), std::ios::binary) << gbk;
    }
    std::string ruleFileBytes() const {
        return ReadWholeFile(DefaultRuleFilePath()).value_or(std::string());
    }

    void open() {
        window_ = std::make_unique<MainWindow>(pool_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    MainWindow& mainWindow() { return *window_; }
    RuleWindow& rules() { return *window_->ruleWindow(); }
    const MainWindowControls& controls() { return window_->controls(); }

    QStringList ruleNames() {
        QStringList names;
        QListWidget* list = rules().ruleList();
        for (int row = 0; row < list->count(); ++row) names << list->item(row)->text();
        return names;
    }
    QString status() { return controls().statusLabel->text(); }
    QString box(RuleField field) { return rules().fieldBox(field)->text(); }
    // The boxes hold exactly the rule with this 1-based index.
    void expectBoxesShow(int ruleIndex) {
        const DownloadRule rule = ReadRule(ruleIndex);
        for (int field = 0; field < kRuleFieldCount - 1; ++field) {
            EXPECT_EQ(box(static_cast<RuleField>(field)), FromGbk(rule.fields[field]))
                << "rule " << ruleIndex << ", field " << field;
        }
        EXPECT_EQ(controls().pageCaptureBox->isChecked(), rule.PageCapture());
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Fetches the chapter list at `address` with the rule boxes set to read the tests' loopback
    // books (a title, an author, chapter links; the body inside <div id="content">), and answers
    // the notice that ends the fetch.
    void fetchBookList(const std::string& address) {
        controls().addressBox->setText(QString::fromStdString(address));
        rules().fieldBox(RuleField::kTitlePattern)->setText("<h1>(.*?)</h1>");
        rules().fieldBox(RuleField::kAuthorPattern)->setText(QStringLiteral("<p>作者：(.*?)</p>"));
        rules().fieldBox(RuleField::kListPattern)->setText("<dd><a href=\"(.*?)\">(.*?)</a></dd>");
        rules().fieldBox(RuleField::kContentLeft)->setText("<div id=\"content\">");
        rules().fieldBox(RuleField::kContentRight)->setText("</div>");
        QSignalSpy ended(window_.get(), &MainWindow::chapterListFetchEnded);
        BoxScript notice;
        notice.press(QMessageBox::Ok);
        click(controls().fetchButton);
        ASSERT_TRUE(ended.wait(10000));
    }

    TemporaryWorkDir dir_;
    WorkerPool pool_;  // the program's pool: outlives the window
    std::unique_ptr<MainWindow> window_;
};

}  // namespace lorvane::testing
