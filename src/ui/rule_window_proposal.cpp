// The rule window's side of "自动生成规则": a proposed rule put in a new rule's boxes, or in the
// site's rule.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "core/web/address.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

const QString kProposalTitle = QStringLiteral("自动生成规则");

// `name`, or "name(2)" and on when the rule file has a rule of that name.
QString FreeRuleName(const QString& name) {
    const std::vector<std::string> names = ListRuleNames();
    const auto taken = [&](const QString& candidate) {
        return std::find(names.begin(), names.end(), ToGbk(candidate)) != names.end();
    };
    QString free = name;
    for (int number = 2; taken(free); ++number)
        free = QStringLiteral("%1(%2)").arg(name).arg(number);
    return free;
}

}  // namespace

RuleWindow::ProposalTaken RuleWindow::takeProposedRule(const DownloadRule& rule) {
    const int own = FindRuleForAddress(SiteOfAddress(rule.Field(RuleField::kAddress)));
    if (inAddMode()) {
        // A rule being added takes it, whatever its name.
    } else if (own >= 0) {
        const int answer = TimedNotice(
            kProposalTitle,
            QStringLiteral(
                "此网站已有规则“%1”。\r\n是否把生成的规则填入这条规则（原有内容将被替换）？\r\n"
                "填入请点击\"是\"，保留原规则请点击\"否\"")
                .arg(ruleList_->item(own)->text()),
            0, kNoticeAskYesNo);
        if (answer != kNoticeYes) return ProposalTaken::kDeclined;
        RuleChange change;
        for (int field = 0; field < kRuleFieldCount; ++field)
            change.fields[field] = rule.fields[field];
        if (!UpdateRule(own + 1, change)) {
            AutoClosingNotice(kProposalTitle, QStringLiteral("规则保存失败，请重试!"),
                              kNoticeError);
            return ProposalTaken::kDeclined;
        }
        selectPosition(own);
        showRule();
        return ProposalTaken::kReplacedRule;
    } else {
        appendNewRule(FreeRuleName(FromGbk(rule.name)));
    }
    // Shown, not saved: "确认增加" saves the boxes as the user leaves them.
    for (int field = 0; field < kRuleFieldCount; ++field) {
        if (QLineEdit* box = fieldBoxes_[field]) {
            box->setText(FromGbk(rule.fields[field]));
            box->setCursorPosition(0);
        }
    }
    if (pageCaptureBox_ != nullptr) pageCaptureBox_->setChecked(rule.PageCapture());
    return ProposalTaken::kNewRule;
}

void RuleWindow::setProposing(bool proposing) {
    proposing_ = proposing;
    proposeButton_->setEnabled(!proposing && !inAddMode());
}

}  // namespace lorvane
