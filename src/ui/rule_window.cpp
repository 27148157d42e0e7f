#include "ui/rule_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <initializer_list>

#include "core/rules/rule_document.h"
#include "core/text/gbk_text.h"
#include "ui/control_factory.h"
#include "ui/input_box.h"
#include "ui/qt_text.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

const QString kAddCaption = QStringLiteral("增加");
const QString kConfirmAddCaption = QStringLiteral("确认增加");
const QString kTrue = QStringLiteral("真");
const QString kFalse = QStringLiteral("假");
// Stored with the item appended by an add: the position selected before it.
constexpr int kPositionBeforeAddRole = Qt::UserRole;

int FieldIndex(RuleField field) {
    return static_cast<int>(field);
}

// Names hold neither spaces nor ideographic spaces.
QString WithoutBlanks(const QString& text) {
    return FromGbk(RemoveBlanks(ToGbk(text)));
}

RuleChange FieldChange(RuleField field, const QString& text) {
    RuleChange change;
    change.fields[FieldIndex(field)] = ToGbk(text);
    return change;
}

// The boxes save to the selected rule, so the user cannot leave the list without one: a click
// beside the names, or Ctrl with a click or Space on the selected name, changes nothing.
class RuleListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const QItemSelectionModel::SelectionFlags command =
            QListWidget::selectionCommand(index, event);
        if (!index.isValid() ||
            command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
            return QItemSelectionModel::NoUpdate;
        }
        return command;
    }
};

const QString kNameNotStorable = QStringLiteral("规则名不能含制表符或换行，也不能以/、?、!开头！");

bool NameInUse(const QString& name) {
    const std::vector<std::string> names = ListRuleNames();
    return std::find(names.begin(), names.end(), ToGbk(name)) != names.end();
}

}  // namespace

RuleWindow::RuleWindow(QCheckBox* pageCaptureBox, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      pageCaptureBox_(pageCaptureBox) {
    setObjectName(QStringLiteral("RualWin"));
    setWindowTitle(QStringLiteral("规则设置"));
    UseWindowFont(this);
    // A row below the documented layout holds the workbench and proposal buttons, and the import
    // and export buttons under the list.
    setGeometry(50, 50, 405, 337);
    setFixedSize(405, 337);

    ruleList_ = new RuleListBox(this);
    ruleList_->setObjectName(QStringLiteral("列表框1"));
    ruleList_->setGeometry(8, 12, 128, 278);
    ruleList_->setSelectionMode(QAbstractItemView::SingleSelection);
    ruleList_->setSortingEnabled(false);

    // The two-line labels are 10 px taller than one line of the layout needs, on the same middle,
    // so that both lines show in full.
    MakeLabel(this, "标签_网址", QStringLiteral("网址"), 141, 12, 32, 24);
    addFieldBox(RuleField::kAddress, "编辑框_网址", 176, 13, 218, 20);
    MakeLabel(this, "标签2", QStringLiteral("章节列表\r\n正则表达式"), 141, 47, 64, 34);
    addFieldBox(RuleField::kListPattern, "编辑框_列表正则", 208, 38, 186, 50);
    MakeLabel(this, "标签3", QStringLiteral("小说名称\r\n正则表达式"), 141, 100, 64, 34);
    addFieldBox(RuleField::kTitlePattern, "编辑框_小说名正则", 208, 93, 186, 50);
    MakeLabel(this, "标签4", QStringLiteral("小说作者\r\n正则表达式"), 141, 154, 64, 34);
    addFieldBox(RuleField::kAuthorPattern, "编辑框_小说作者正则", 208, 148, 186, 50);
    MakeLabel(this, "标签5", QStringLiteral("章节内容左侧"), 141, 201, 78, 24);
    addFieldBox(RuleField::kContentLeft, "编辑框_章节内容左", 226, 203, 168, 20);
    MakeLabel(this, "标签6", QStringLiteral("章节内容右侧"), 141, 229, 78, 24);
    addFieldBox(RuleField::kContentRight, "编辑框_章节内容右", 226, 232, 168, 20);

    renameButton_ =
        MakeButton(this, "按钮_修改规则名", QStringLiteral("修改规则名"), 153, 259, 72, 32);
    addButton_ = MakeButton(this, "按钮_增加", kAddCaption, 245, 259, 60, 32);
    deleteButton_ = MakeButton(this, "按钮_删除", QStringLiteral("删除"), 326, 259, 60, 32);
    workbenchButton_ =
        MakeButton(this, "按钮_规则工作台", QStringLiteral("规则工作台"), 153, 297, 112, 32);
    proposeButton_ =
        MakeButton(this, "按钮_自动生成规则", QStringLiteral("自动生成规则"), 274, 297, 112, 32);
    // Under the list, in the row of the workbench button.
    importButton_ = MakeButton(this, "按钮_导入规则", QStringLiteral("导入规则"), 8, 297, 60, 32);
    exportButton_ = MakeButton(this, "按钮_导出规则", QStringLiteral("导出规则"), 76, 297, 60, 32);

    // After the selection has moved (the current row changes before it does).
    connect(ruleList_, &QListWidget::itemSelectionChanged, this, [this] { showRule(); });
    connect(renameButton_, &QPushButton::clicked, this, [this] { renameRule(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { addOrConfirmRule(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSelectedRule(); });
    connect(workbenchButton_, &QPushButton::clicked, this, &RuleWindow::workbenchRequested);
    connect(importButton_, &QPushButton::clicked, this, [this] { importRuleFile(); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportRuleFile(); });
    connect(proposeButton_, &QPushButton::clicked, this, &RuleWindow::ruleProposalRequested);
    if (pageCaptureBox_ != nullptr) {
        connect(pageCaptureBox_, &QCheckBox::clicked, this, [this](bool checked) {
            saveField(RuleField::kPageCapture, checked ? kTrue : kFalse);
        });
    }
}

QLineEdit* RuleWindow::addFieldBox(RuleField field, const char* name, int x, int y, int width,
                                   int height) {
    // One-line boxes keep a value's carriage returns and line feeds exactly as the file has them.
    QLineEdit* box = MakeEditBox(this, name, QString(), x, y, width, height);
    fieldBoxes_[FieldIndex(field)] = box;
    // Only the user's edits are saved: a rule shown by the program is already in the file.
    connect(box, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { saveField(field, text); });
    return box;
}

QLineEdit* RuleWindow::fieldBox(RuleField field) const {
    return fieldBoxes_[FieldIndex(field)];
}

int RuleWindow::selectedPosition() const {
    const QList<QListWidgetItem*> selected = ruleList_->selectedItems();
    return selected.isEmpty() ? -1 : ruleList_->row(selected.first());
}

void RuleWindow::selectPosition(int position) {
    const QSignalBlocker quiet(ruleList_);
    if (position < 0 || position >= ruleList_->count()) {
        ruleList_->clearSelection();
        ruleList_->setCurrentRow(-1);
    } else {
        ruleList_->setCurrentRow(position, QItemSelectionModel::ClearAndSelect);
    }
    ruleList_->viewport()->update();
}

void RuleWindow::setRuleNames(const std::vector<std::string>& names) {
    const QSignalBlocker quiet(ruleList_);
    ruleList_->clear();
    for (const std::string& name : names) ruleList_->addItem(FromGbk(name));
}

bool RuleWindow::inAddMode() const {
    return addButton_->text() == kConfirmAddCaption;
}

std::string RuleWindow::currentField(RuleField field) const {
    if (field == RuleField::kPageCapture) {
        return ToGbk(pageCaptureBox_ != nullptr && pageCaptureBox_->isChecked() ? kTrue : kFalse);
    }
    return ToGbk(fieldBox(field)->text());
}

void RuleWindow::showRule() {
    const DownloadRule rule = ReadRule(selectedPosition() + 1);
    for (int field = 0; field < kRuleFieldCount; ++field) {
        QLineEdit* box = fieldBoxes_[field];
        if (box == nullptr) continue;
        box->setText(FromGbk(rule.fields[field]));
        box->setCursorPosition(0);  // long patterns show their beginning
    }
    if (pageCaptureBox_ != nullptr) pageCaptureBox_->setChecked(rule.PageCapture());
}

void RuleWindow::saveField(RuleField field, const QString& text) {
    UpdateRule(selectedPosition() + 1, FieldChange(field, text));
}

void RuleWindow::renameRule() {
    lockRuleChanges(true, renameButton_);
    const int answer =
        TimedNotice(QStringLiteral("修改询问"),
                    QStringLiteral("是否修改规则名？\r\n修改请点击\"是\"\r\n"
                                   "不修改请点击\"否\"\r\n5秒后自动返回不修改规则名"),
                    5000, kNoticeAskYesNo);
    const int position = selectedPosition();
    QListWidgetItem* item = ruleList_->item(position);
    if (answer == kNoticeYes && item != nullptr) {
        const std::optional<QString> entered =
            AskText(this, QStringLiteral("请输入新的规则名称："), QStringLiteral("修改规则名称"),
                    item->text() + QStringLiteral("1"));
        if (entered) renameTo(position, WithoutBlanks(*entered));
    }
    lockRuleChanges(false, renameButton_);
}

void RuleWindow::renameTo(int position, const QString& name) {
    QListWidgetItem* item = ruleList_->item(position);
    if (name.isEmpty() || name == item->text()) return;
    const QString title = QStringLiteral("修改提示");
    if (!CanStoreName(ToGbk(name))) return AutoClosingRefusal(title, kNameNotStorable);
    if (NameInUse(name))
        return AutoClosingRefusal(title, QStringLiteral("已有同名规则，规则名未修改！"));
    RuleChange change;
    change.name = ToGbk(name);
    // The list follows the file, so a name that could not be stored is not shown.
    if (!UpdateRule(position + 1, change)) {
        return AutoClosingRefusal(title, QStringLiteral("规则名保存失败，请重试!"));
    }
    item->setText(name);
}

void RuleWindow::deleteSelectedRule() {
    if (ruleList_->count() == 1) {
        TimedNotice(QStringLiteral("删除提示"), QStringLiteral("老大,要不要这么狠?留条活命吧!"),
                    kNoticeAutoCloseMs, kNoticeError);
        return;
    }
    const int position = selectedPosition();
    if (!DeleteRule(position + 1)) {
        TimedNotice(QStringLiteral("删除提示"), QStringLiteral("删除失败，请重试!"),
                    kNoticeAutoCloseMs, kNoticeInformation);
        return;
    }
    {
        const QSignalBlocker quiet(ruleList_);
        delete ruleList_->takeItem(position);
    }
    selectPosition(position > 0 ? position - 1 : 0);
    showRule();
}

void RuleWindow::addOrConfirmRule() {
    if (inAddMode()) {
        confirmAdding();
    } else {
        startAdding();
    }
}

void RuleWindow::leaveAddMode() {
    addButton_->setText(kAddCaption);
    lockRuleChanges(false, addButton_);
}

void RuleWindow::lockRuleChanges(bool locked, QPushButton* except) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{ruleList_, renameButton_, addButton_, deleteButton_,
                                         importButton_, exportButton_, proposeButton_}) {
        if (control != except) control->setEnabled(!locked);
    }
    // A proposal under way keeps its button off.
    if (proposing_) proposeButton_->setEnabled(false);
}

void RuleWindow::startAdding() {
    lockRuleChanges(true, addButton_);
    const std::optional<QString> entered =
        AskText(this, QStringLiteral("请输入新的规则名称：\r\n（不含空格）"),
                QStringLiteral("输入名称"), QStringLiteral("新规则名称"));
    if (!entered) return leaveAddMode();
    const QString name = WithoutBlanks(*entered);
    if (name.isEmpty()) return leaveAddMode();
    if (!CanStoreName(ToGbk(name))) {
        AutoClosingRefusal(QStringLiteral("增加提示"), kNameNotStorable);
        return leaveAddMode();
    }

    appendNewRule(name);
    fieldBox(RuleField::kAddress)->clear();
}

void RuleWindow::appendNewRule(const QString& name) {
    lockRuleChanges(true, addButton_);
    auto* item = new QListWidgetItem(name);
    item->setData(kPositionBeforeAddRole, selectedPosition());
    {
        const QSignalBlocker quiet(ruleList_);
        ruleList_->addItem(item);
    }
    selectPosition(ruleList_->count() - 1);
    addButton_->setText(kConfirmAddCaption);
}

void RuleWindow::confirmAdding() {
    const QString title = QStringLiteral("确认提醒");
    const int answer =
        TimedNotice(title,
                    QStringLiteral("请确认是否增加规则\r\n确认请点击\"是\"\r\n取消请点击\"否\"\r\n"
                                   "返回重新修改请点击\"取消\"\r\n5秒后自动返回重新修改"),
                    5000, kNoticeAskYesNoCancel);
    QListWidgetItem* added = ruleList_->item(ruleList_->count() - 1);
    if (added == nullptr) return;
    if (answer == kNoticeYes) {
        DownloadRule rule;
        rule.name = ToGbk(added->text());
        for (int field = 0; field < kRuleFieldCount; ++field) {
            rule.fields[field] = currentField(static_cast<RuleField>(field));
        }
        switch (AddRule(rule)) {
            case AddRuleResult::kAdded:
                leaveAddMode();
                emit ruleAdded();
                return;
            case AddRuleResult::kNameInUse:
                // The older rule keeps its name; the user renames nothing here, so "否" is the way
                // out of add mode.
                return AutoClosingRefusal(title,
                                          QStringLiteral("已有同名规则，不能重复增加！\r\n"
                                                         "放弃增加请点击\"确认增加\"后选\"否\""));
            case AddRuleResult::kNotWritten:
                // The list must not show a rule that the file does not hold.
                return AutoClosingRefusal(title, QStringLiteral("规则保存失败，请重试!"));
        }
        return;
    }
    if (answer == kNoticeNo) {
        selectPosition(added->data(kPositionBeforeAddRole).toInt());
        {
            const QSignalBlocker quiet(ruleList_);
            delete ruleList_->takeItem(ruleList_->count() - 1);
        }
        showRule();
        return leaveAddMode();
    }
    // Cancel, time-out or no box: add mode goes on.
}

void RuleWindow::closeEvent(QCloseEvent* event) {
    // The user's close box does nothing. Closes that the program asks for (the application
    // quitting closes every window) go through, or they would keep the program from ending.
    if (event->spontaneous()) {
        event->ignore();
    } else {
        event->accept();
    }
}

}  // namespace lorvane
