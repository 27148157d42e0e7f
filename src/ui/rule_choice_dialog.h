// The dialog in which the user ticks rules: the rules of a file to import beside the user's, or the
// user's rules to export. Only the ticked rules are taken; "确定" needs at least one.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace lorvane {

inline constexpr char kRuleChoiceListName[] = "列表_规则";

class RuleChoiceDialog : public QDialog {
    Q_OBJECT
  public:
    struct Row {
        QStringList cells;  // one per column
        bool ticked = false;
        bool tickable = true;  // a row that cannot be taken is shown without a tick
    };

    RuleChoiceDialog(QWidget* owner, const QString& objectName, const QString& title,
                     const QString& prompt, const QStringList& columns,
                     const std::vector<Row>& rows);

    // Per row, whether it is ticked.
    std::vector<bool> ticks() const;

  private:
    void tickAll(bool ticked);
    void enableOk();

    QTreeWidget* list_;
    QPushButton* okButton_;
};

}  // namespace lorvane
