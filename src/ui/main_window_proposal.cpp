// "自动生成规则": a rule proposed for the site of the address on screen, off the window's thread.
#include <QLineEdit>
#include <QTimer>
#include <memory>
#include <mutex>
#include <optional>

#include "core/propose/proposal_texts.h"
#include "core/propose/rule_proposal.h"
#include "ui/background_job.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
#include "ui/rule_workbench.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

// How often the status line follows the proposal's progress.
constexpr int kProgressIntervalMs = 100;

// The proposal's latest step: written on its thread, shown by the window's timer.
struct ProposalSteps {
    std::mutex mutex;
    std::optional<ProposalProgress> latest;
};

}  // namespace

void MainWindow::proposeRuleClicked() {
    if (proposalJob_ != nullptr) return;
    const std::string address = ToGbk(controls_.addressBox->text());
    proposalJob_ = new BackgroundJob(this);
    ruleWindow_->setProposing(true);
    setStatus(FromGbk(ProposalProgressText({})));
    auto steps = std::make_shared<ProposalSteps>();
    auto* progressTimer = new QTimer(proposalJob_);
    connect(progressTimer, &QTimer::timeout, this, [this, steps] {
        std::lock_guard lock(steps->mutex);
        if (steps->latest) setStatus(FromGbk(ProposalProgressText(*steps->latest)));
    });
    progressTimer->start(kProgressIntervalMs);
    proposalJob_->start([this, address, steps](const std::atomic<bool>& stop) {
        ProposalRequest request;
        request.listAddress = address;
        request.stop = &stop;
        request.progress = [steps](const ProposalProgress& progress) {
            std::lock_guard lock(steps->mutex);
            steps->latest = progress;
        };
        auto proposal = std::make_shared<RuleProposal>(ProposeRule(request));
        return BackgroundJob::Done([this, proposal] { showProposal(*proposal); });
    });
}

void MainWindow::showProposal(const RuleProposal& proposal) {
    proposalJob_->deleteLater();  // its timer with it
    proposalJob_ = nullptr;
    ruleWindow_->setProposing(false);
    if (!proposal.Offered()) {
        const QString reason = FromGbk(ProposalFailureText(proposal.problem));
        setStatus(reason);
        TimedNotice(QStringLiteral("自动生成规则"), reason, 0, kNoticeError);
        emit ruleProposalEnded();
        return;
    }
    const RuleWindow::ProposalTaken taken = ruleWindow_->takeProposedRule(proposal.rule);
    switch (taken) {
        case RuleWindow::ProposalTaken::kDeclined:
            setStatus(QStringLiteral("生成的规则没有填入，此网站的规则未改变"));
            break;
        case RuleWindow::ProposalTaken::kNewRule:
            setStatus(
                QStringLiteral("规则已生成并试用通过：请在规则工作台查看它找到的书名、作者、"
                               "章节和正文，满意后点击“确认增加”保存"));
            break;
        case RuleWindow::ProposalTaken::kReplacedRule:
            setStatus(
                QStringLiteral("规则已生成并试用通过，已填入此网站的规则：请在规则工作台"
                               "查看它找到的书名、作者、章节和正文"));
            break;
    }
    if (taken != RuleWindow::ProposalTaken::kDeclined) {
        // What the rule finds, before the reader uses it.
        if (!ruleWindow_->isVisible()) toggleRuleWindow();
        const bool workbenchWasOpen = ruleWorkbench_ != nullptr;
        showRuleWorkbench();
        // One opened before keeps the page of the address it was opened for.
        if (workbenchWasOpen) ruleWorkbench_->fetchListPage();
    }
    emit ruleProposalEnded();
}

}  // namespace lorvane
