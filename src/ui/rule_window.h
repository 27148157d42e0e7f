// The rule window `RualWin` ("规则设置"): the rules of the rule file by name, and the selected
// rule's fields in six boxes that are saved to the file on every change. What its boxes and the
// main window's page-capture box hold is the rule in force.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "core/rules/rule_file.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lorvane {

// Where a rule file to import or export is chosen: by default the open and the save dialog. An
// empty path means the user cancelled.
enum class RuleFileChoice { kImport, kExport };
using RuleFileChooser = std::function<QString(RuleFileChoice)>;

class RuleWindow : public QWidget {
    Q_OBJECT
  public:
    // `pageCaptureBox` is the main window's `选择框_页面抓取`, which stands for the rule's
    // "页面抓取" field.
    RuleWindow(QCheckBox* pageCaptureBox, QWidget* parent = nullptr);

    QListWidget* ruleList() const { return ruleList_; }
    QLineEdit* fieldBox(RuleField field) const;  // the six text fields
    QPushButton* addButton() const { return addButton_; }

    // The 0-based position of the selected rule, -1 with none.
    int selectedPosition() const;
    // Selects by program: no showRule follows.
    void selectPosition(int position);
    // Replaces the list with the names, in file order.
    void setRuleNames(const std::vector<std::string>& names);
    bool inAddMode() const;

    // The rule in force, as GBK texts.
    std::string currentField(RuleField field) const;

    // Loads the selected rule from the file into the boxes and the page-capture box.
    void showRule();

    // The handlers of the buttons.
    void renameRule();
    void addOrConfirmRule();
    void deleteSelectedRule();
    // "导入规则": a rule file chosen, its rules listed beside the user's to tick, the ticked ones
    // added or put in place of the user's rule for their site.
    void importRuleFile();
    // "导出规则": the user's rules listed to tick, and the ticked ones saved to a file chosen.
    void exportRuleFile();

    // What became of a proposed rule offered to the window (takeProposedRule).
    enum class ProposalTaken {
        kDeclined,      // the site has a rule, and the user kept it
        kNewRule,       // in the boxes of a new rule, saved when "确认增加" is answered
        kReplacedRule,  // put in the fields of the site's rule, which keeps its name and place
    };
    // "自动生成规则" has found `rule` for the address on screen: fills a new rule's boxes with
    // it, or, for a site that has a rule and after a yes or no question, that rule's.
    ProposalTaken takeProposedRule(const DownloadRule& rule);
    // While a proposal runs, "自动生成规则" is off.
    void setProposing(bool proposing);

    // For tests: chooses the files in place of the file dialogs.
    void setRuleFileChooser(RuleFileChooser chooser) { chooseFile_ = std::move(chooser); }

  signals:
    // A new rule is in the file (and selected).
    void ruleAdded();
    // Rules were imported: the rule for the address on screen may be another now.
    void rulesImported();
    // "规则工作台": the user wants to see what the rule shown finds.
    void workbenchRequested();
    // "自动生成规则": the user wants a rule made for the address on screen.
    void ruleProposalRequested();

  protected:
    // The window is never closed by the user; the main window destroys it.
    void closeEvent(QCloseEvent* event) override;

  private:
    QLineEdit* addFieldBox(RuleField field, const char* name, int x, int y, int width, int height);
    void saveField(RuleField field, const QString& text);
    void renameTo(int position, const QString& name);
    void leaveAddMode();
    void startAdding();
    // Appends a rule of that name to the list, selected and not yet in the file: add mode.
    void appendNewRule(const QString& name);
    void confirmAdding();
    // The list and the buttons that change rules, off while a rule is being added or renamed.
    void lockRuleChanges(bool locked, QPushButton* except);
    // The list read again from the file after an import, with the rule at `position` shown.
    void reloadRules(int position);

    QCheckBox* pageCaptureBox_;
    QListWidget* ruleList_;
    QLineEdit* fieldBoxes_[kRuleFieldCount] = {};
    QPushButton* renameButton_;
    QPushButton* addButton_;
    QPushButton* deleteButton_;
    QPushButton* workbenchButton_;
    QPushButton* importButton_;
    QPushButton* exportButton_;
    QPushButton* proposeButton_;
    bool proposing_ = false;
    RuleFileChooser chooseFile_;
};

}  // namespace lorvane
