/*
 * Shows a flat list with one row per given Row and a tick box in the first column for tickable
 * rows. 全选 and 全不选 change only rows that can be ticked, and every item change re-checks the ticks,
 * so OK is enabled only while at least one row is ticked. ticks() reads the rows in the order they
 * were given.
 */
#include "ui/rule_choice_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/control_factory.h"

namespace lorvane {

RuleChoiceDialog::RuleChoiceDialog(QWidget* owner, const QString& objectName, const QString& title,
                                   const QString& prompt, const QStringList& columns,
                                   const std::vector<Row>& rows)
    : QDialog(owner) {
    setObjectName(objectName);
    setWindowTitle(title);
    UseWindowFont(this);
    resize(520, 400);

    auto* promptLabel = new QLabel(prompt, this);
    // The prompt shows exactly as given, never read as markup.
    promptLabel->setTextFormat(Qt::PlainText);
    promptLabel->setWordWrap(true);

    list_ = new QTreeWidget(this);
    list_->setObjectName(kRuleChoiceListName);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels(columns);
    for (const Row& row : rows) {
        // Each item is appended to the list, so row n here is rows[n] and ticks()[n].
        auto* item = new QTreeWidgetItem(list_, row.cells);
        if (row.tickable) {
            item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
        } else {
            // Without this flag tickAll skips the row, and since no check state is set it reads as
            // unticked.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setDisabled(true);
        }
    }
    for (int column = 0; column < columns.size(); ++column) list_->resizeColumnToContents(column);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* all = buttons->addButton(QStringLiteral("全选"), QDialogButtonBox::ResetRole);
    QPushButton* none = buttons->addButton(QStringLiteral("全不选"), QDialogButtonBox::ResetRole);
    okButton_ = buttons->addButton(QDialogButtonBox::Ok);
    okButton_->setText(QStringLiteral("确定"));
    buttons->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(all, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // setCheckState also raises itemChanged, so 全选 and 全不选 update OK through this too.
    connect(list_, &QTreeWidget::itemChanged, this, [this] { enableOk(); });
    // Sets the first state: with no row ticked, or no rows at all, OK starts disabled.
    enableOk();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

std::vector<bool> RuleChoiceDialog::ticks() const {
    std::vector<bool> ticked;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        ticked.push_back(list_->topLevelItem(row)->checkState(0) == Qt::Checked);
    }
    return ticked;
}

void RuleChoiceDialog::tickAll(bool ticked) {
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (item->flags() & Qt::ItemIsUserCheckable) {
            item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void RuleChoiceDialog::enableOk() {
    const std::vector<bool> ticked = ticks();
    // For example, ticks {false, true, false} enable OK, and an empty vector disables it.
    okButton_->setEnabled(std::find(ticked.begin(), ticked.end(), true) != ticked.end());
}

}  // namespace lorvane
