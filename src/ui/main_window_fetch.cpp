// The window side of the chapter list fetch: preparing the window, handing the work to a thread of
// its own, and showing what it found.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/chapters/chapter_list_fetch.h"
#include "ui/chapter_list_fetch_job.h"
#include "ui/chapter_list_model.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
#include "ui/timed_notice.h"

namespace lorvane {

void MainWindow::FetchChapterListClicked() {
    if (fetching_) return;
    MainWindowControls& c = controls_;
    chapterModel_->clear();
    c.titleLabel->clear();
    c.authorLabel->clear();
    c.prefixBox->clear();
    setStatus(QStringLiteral("正在获取小说章节名，请稍等..."));
    c.fetchButton->setEnabled(false);
    c.downloadButton->setEnabled(false);
    ruleWindow_->setEnabled(false);
    c.pauseButton->setEnabled(false);
    c.stopButton->setEnabled(false);

    // Widgets belong to this thread, so the fetch gets the address and the patterns as they stand
    // now; the rule window stays disabled until the fetch has ended.
    ChapterListRequest request;
    request.address = ToGbk(c.addressBox->text());
    request.titlePattern = ruleWindow_->currentField(RuleField::kTitlePattern);
    request.authorPattern = ruleWindow_->currentField(RuleField::kAuthorPattern);
    request.listPattern = ruleWindow_->currentField(RuleField::kListPattern);
    fetching_ = fetchJob_->start(std::move(request));
}

void MainWindow::showFetchResult(const ChapterListResult& result) {
    MainWindowControls& c = controls_;
    const QString tooExpensive =
        QStringLiteral("规则的正则表达式对此页面过于复杂，匹配已中止，请修改规则后重试！");
    QString status;
    QString notice;
    int flags = kNoticeError;
    if (!result.found) {
        status = QStringLiteral("章节获取失败，请重试！");
        notice = QStringLiteral("章节获取失败\r\n(3秒后自动关闭)");
    } else {
        c.titleLabel->setText(FromGbk(result.title));
        c.authorLabel->setText(FromGbk(result.author));
        chapterModel_->setRows(result.rows);
        c.prefixBox->setText(FromGbk(result.addressPrefix));
        c.lastRowBox->setText(QString::number(result.rows.size()));
        status = QStringLiteral("小说章节名获取成功，请点击下载章节内容！");
        notice = QStringLiteral("小说章节名获取完毕\r\n(3秒后自动关闭)");
        flags = kNoticeInformation;
    }
    // A pattern that ran into the matcher's limits is named, not passed off as an empty page.
    if (result.patternTooExpensive) status = tooExpensive;
    setStatus(status);
    QPointer<MainWindow> window(this);
    ShowTimedNotice(QStringLiteral("提示"), notice, kNoticeAutoCloseMs, flags, [window](int) {
        if (window) window->endFetch();
    });
}

void MainWindow::endFetch() {
    controls_.fetchButton->setEnabled(true);
    controls_.downloadButton->setEnabled(true);
    ruleWindow_->setEnabled(true);
    fetching_ = false;
    emit chapterListFetchEnded();
}

}  // namespace lorvane
