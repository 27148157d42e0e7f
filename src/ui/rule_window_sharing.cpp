// The rule window's "导入规则" and "导出规则": rules passed between readers as rule files.
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "core/rules/rule_export.h"
#include "core/rules/rule_import.h"
#include "core/web/address.h"
#include "ui/file_dialogs.h"
#include "ui/qt_text.h"
#include "ui/rule_choice_dialog.h"
#include "ui/rule_window.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

const QString kImportTitle = QStringLiteral("导入规则");
const QString kExportTitle = QStringLiteral("导出规则");
const QString kImportNotice = QStringLiteral("导入提示");
const QString kExportNotice = QStringLiteral("导出提示");

QString AskForRuleFile(QWidget* owner, RuleFileChoice choice) {
    const QString filter = QStringLiteral("规则文件 (*.xml);;所有文件 (*)");
    if (choice == RuleFileChoice::kImport) return ChooseFileToOpen(owner, kImportTitle, filter);
    return ChooseFileToSave(owner, kExportTitle, QStringLiteral("规则.xml"), filter);
}

// QFile::encodeName turns the path into the local 8-bit file-name encoding, so std::filesystem
// gets bytes the operating system can open.
std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// One sentence for each kind of problem the reader reports. It follows the quoted file name in the
// notice. A kind outside the listed ones gives an empty text.
QString ProblemText(const ImportFileProblem& problem) {
    switch (problem.kind) {
        case ImportFileProblem::kMissing:
            return QStringLiteral("文件不存在！");
        case ImportFileProblem::kUnreadable:
            return QStringLiteral("文件无法读取！");
        case ImportFileProblem::kTooLarge:
            // The shift turns the byte limit into whole megabytes, rounded down: a limit of
            // 5242880 bytes shows as 5.
            return QStringLiteral("文件大于%1MB，不是规则文件！").arg(kMaxImportFileBytes >> 20);
        case ImportFileProblem::kNotText:
            return QStringLiteral("文件不是文本文件，不是规则文件！");
        case ImportFileProblem::kBroken:
            return QStringLiteral("文件不是规则文件，或已损坏（第%1行无法读取）！")
                .arg(problem.line);
        case ImportFileProblem::kUtf8:
            return QStringLiteral(
                "文件是UTF-8编码的，规则文件应是GBK（GB18030）编码，请转换后再导入！");
        case ImportFileProblem::kNotRuleFile:
            return QStringLiteral("文件不是规则文件（规则应在<小说站点>之下）！");
        case ImportFileProblem::kNoRules:
            return QStringLiteral("文件中没有规则！");
    }
    return {};
}

// The text for the "比较" column.
QString StandingText(RuleStanding standing) {
    switch (standing) {
        case RuleStanding::kNew:
            return QStringLiteral("新规则");
        case RuleStanding::kSame:
            return QStringLiteral("相同");
        case RuleStanding::kDifferent:
            return QStringLiteral("不同");
    }
    return {};
}

// The site of the rule's address, for the "网站" column.
QString SiteText(const DownloadRule& rule) {
    return FromGbk(SiteOfAddress(rule.Field(RuleField::kAddress)));
}

// The ticks the user gave in the dialog; nothing when the dialog was cancelled (or its owner went
// away meanwhile).
std::optional<std::vector<bool>> AskForTicks(RuleChoiceDialog* made) {
    // The QPointer becomes null if the dialog is destroyed while exec runs. The check after exec
    // therefore never touches a deleted dialog. The ticks are copied out before the delete,
    // because they live in the dialog.
    QPointer<RuleChoiceDialog> dialog = made;
    const int result = dialog->exec();
    if (dialog == nullptr) return std::nullopt;
    const std::vector<bool> ticks = dialog->ticks();
    // Deleted here, not left to its parent window, so each import or export does not leave another
    // dialog alive until the window goes.
    delete dialog;
    if (result != QDialog::Accepted) return std::nullopt;
    return ticks;
}

}  // namespace

// The order is: the path, the shared file read and checked, the user's rules read, the two
// compared, the ticks asked, and only then the import. Each failure before ImportRules ends in a
// refusal notice with nothing written.
void RuleWindow::importRuleFile() {
    const RuleFileChoice choice = RuleFileChoice::kImport;
    // A chooser set for tests takes the place of the dialog.
    const QString path = chooseFile_ ? chooseFile_(choice) : AskForRuleFile(this, choice);
    if (path.isEmpty()) return;
    // Only the file name, in quotes, starts the notices and the dialog text.
    const QString file = QStringLiteral("“%1”").arg(QFileInfo(path).fileName());
    const RulesToImport shared = ReadRulesToImport(LocalPath(path));
    if (shared.problem)
        return AutoClosingRefusal(kImportNotice, file + ProblemText(*shared.problem));
    const QString unreadable = QStringLiteral("规则文件无法读取，不能导入！");
    const std::optional<std::vector<DownloadRule>> own = ReadAllRules();
    if (!own) return AutoClosingRefusal(kImportNotice, unreadable);

    // comparisons[i] describes shared.rules[i]. Its ownPosition is the index in *own of the user's
    // rule for the same site, or negative when there is none; a negative one leaves the "现有规则"
    // cell empty.
    const std::vector<RuleComparison> comparisons = CompareRules(shared.rules, *own);
    const std::vector<bool> ticked = DefaultChoice(comparisons, false);
    std::vector<RuleChoiceDialog::Row> rows;
    for (size_t i = 0; i < shared.rules.size(); ++i) {
        const int ownPosition = comparisons[i].ownPosition;
        // Each row has four cells, the first tick, and a flag that is false only for a rule the
        // comparison found the same as the user's.
        rows.push_back({{FromGbk(shared.rules[i].name), SiteText(shared.rules[i]),
                         StandingText(comparisons[i].standing),
                         ownPosition < 0 ? QString() : FromGbk((*own)[ownPosition].name)},
                        ticked[i],
                        comparisons[i].standing != RuleStanding::kSame});
    }
    const std::optional<std::vector<bool>> chosen = AskForTicks(new RuleChoiceDialog(
        this, QStringLiteral("对话框_导入规则"), kImportTitle,
        file +
            QStringLiteral("中的规则。勾选的新规则加在规则列表末尾；勾选的“不同”规则替换同一网站的"
                           "现有规则，保留现有规则名。"),
        {QStringLiteral("规则名"), QStringLiteral("网站"), QStringLiteral("比较"),
         QStringLiteral("现有规则")},
        rows));
    // A cancelled dialog, or one that went away, imports nothing.
    if (!chosen) return;

    // The ticks come back in row order, which is the order of shared.rules. ImportRules pairs them
    // up by index.
    const ImportReport report = ImportRules(shared.rules, *chosen);
    if (report.status == ImportReport::kRuleFileUnreadable)
        return AutoClosingRefusal(kImportNotice, unreadable);
    if (report.status == ImportReport::kNotWritten) {
        return AutoClosingRefusal(kImportNotice, QStringLiteral("规则保存失败，请重试!"));
    }
    // The list is read again, because rules may have been added or changed in the file. The
    // selected position is kept, and clamped if it no longer exists.
    reloadRules(selectedPosition());
    emit rulesImported();
    // Tallies the report's entries with one action. Entries with any other action are counted in
    // neither number.
    const auto count = [&](ImportAction action) {
        return std::count_if(report.rules.begin(), report.rules.end(),
                             [action](const ImportedRule& rule) { return rule.action == action; });
    };
    AutoClosingNotice(kImportNotice,
                      QStringLiteral("新增%1条规则，替换%2条规则。")
                          .arg(count(ImportAction::kAdded))
                          .arg(count(ImportAction::kReplaced)),
                      kNoticeInformation);
}

// The rules are ticked before a file is chosen. Cancelling either step writes nothing.
void RuleWindow::exportRuleFile() {
    const std::optional<std::vector<DownloadRule>> own = ReadAllRules();
    // An unreadable rule file and an empty one get the same refusal.
    if (!own || own->empty())
        return AutoClosingRefusal(kExportNotice, QStringLiteral("没有可导出的规则！"));
    std::vector<RuleChoiceDialog::Row> rows;
    for (size_t i = 0; i < own->size(); ++i) {
        // The rule shown comes ticked.
        rows.push_back({{FromGbk((*own)[i].name), SiteText((*own)[i])},
                        static_cast<int>(i) == selectedPosition(),
                        true});
    }
    const std::optional<std::vector<bool>> chosen = AskForTicks(
        new RuleChoiceDialog(this, QStringLiteral("对话框_导出规则"), kExportTitle,
                             QStringLiteral("勾选要导出的规则，点击“确定”后选择保存的文件。"),
                             {QStringLiteral("规则名"), QStringLiteral("网站")}, rows));
    if (!chosen) return;
    // Positions are the 0-based file positions of the ticked rows: ticks {true, false, true} give
    // {0, 2}.
    std::vector<int> positions;
    for (size_t i = 0; i < chosen->size(); ++i) {
        if ((*chosen)[i]) positions.push_back(static_cast<int>(i));
    }

    const RuleFileChoice choice = RuleFileChoice::kExport;
    const QString path = chooseFile_ ? chooseFile_(choice) : AskForRuleFile(this, choice);
    if (path.isEmpty()) return;
    // The save dialog has asked before a file is written over.
    switch (ExportRules(positions, LocalPath(path), ExistingTarget::kReplace)) {
        case ExportResult::kWritten:
            AutoClosingNotice(kExportNotice,
                              QStringLiteral("已导出%1条规则到“%2”。")
                                  .arg(positions.size())
                                  .arg(QFileInfo(path).fileName()),
                              kNoticeInformation);
            return;
        // The exporter refuses to write over the rule file itself.
        case ExportResult::kTargetIsRuleFile:
            return AutoClosingRefusal(kExportNotice,
                                      QStringLiteral("不能导出到规则文件本身，请另选文件！"));
        // Any other result gets the general failure notice.
        default:
            return AutoClosingRefusal(kExportNotice, QStringLiteral("规则导出失败，请重试!"));
    }
}

// The position is clamped to the last rule. Position 5 with three names becomes 2, no names give
// -1, and -1 stays -1. showRule is called here because selectPosition does not call it.
void RuleWindow::reloadRules(int position) {
    const std::vector<std::string> names = ListRuleNames();
    setRuleNames(names);
    selectPosition(std::min(position, static_cast<int>(names.size()) - 1));
    showRule();
}

}  // namespace lorvane
