// The rule start-up and the lookup of the rule for the chapter-list address.
#include <QLabel>
#include <QLineEdit>

#include "core/rules/rule_file.h"
#include "core/web/address.h"
#include "ui/log_categories.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"

namespace lorvane {
namespace {

const QString kRuleFound = QStringLiteral("已找到此网站的下载规则，可直接点击下载");
const QString kNoRuleFound =
    QStringLiteral("未找到此网站的下载规则，请自行增加规则（或点击规则设定中的“自动生成规则”）");

int RuleForAddress(const QString& address) {
    return FindRuleForAddress(SiteOfAddress(ToGbk(address)));
}

}  // namespace

void MainWindow::ruleStartUp() {
    EnsureRuleFile();
    ruleWindow_->setRuleNames(ListRuleNames());
    ruleWindow_->selectPosition(0);
    ruleWindow_->showRule();
    lookUpRule();
}

void MainWindow::lookUpRule() {
    // The walk over twenty rules takes microseconds, so it runs without serving events in
    // between: no older lookup can finish after a newer one and leave a stale rule on screen.
    const int position = RuleForAddress(controls_.addressBox->text());
    qCDebug(logRules) << "rule for" << controls_.addressBox->text() << "at position" << position;
    if (position >= 0) {
        ruleWindow_->selectPosition(position);
        ruleWindow_->showRule();
        setStatus(kRuleFound);
    } else {
        setStatus(kNoRuleFound);
    }
}

void MainWindow::ruleAdded() {
    // The new rule stays selected; the status says when it is the rule for the address on screen.
    if (RuleForAddress(controls_.addressBox->text()) == ruleWindow_->selectedPosition()) {
        setStatus(kRuleFound);
    }
}

}  // namespace lorvane
