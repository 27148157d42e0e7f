/*
 * Builds a new modal QInputDialog for each question and returns its text. Nothing is returned on
 * cancel, or when the dialog was destroyed while it was open. AskInteger reads the leading integer
 * from that text.
 */
#include "ui/input_box.h"

#include <QInputDialog>
#include <QPointer>

#include "ui/qt_text.h"

namespace lorvane {

std::optional<QString> AskText(QWidget* owner, const QString& prompt, const QString& title,
                               const QString& initialText) {
    // Held through a QPointer because the owner may delete the dialog during exec; the check after
    // exec depends on the pointer going null then.
    QPointer<QInputDialog> dialog = new QInputDialog(owner);
    dialog->setObjectName(kInputBoxObjectName);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(Caption(prompt));
    dialog->setTextValue(initialText);
    dialog->setOkButtonText(QStringLiteral("确定"));
    dialog->setCancelButtonText(QStringLiteral("取消"));
    // A dialog inherits a disabled owner's state; it must be usable while the owner is disabled.
    dialog->setEnabled(true);
    const int result = dialog->exec();
    if (dialog == nullptr) return std::nullopt;  // the owner went away meanwhile
    std::optional<QString> text;
    if (result == QDialog::Accepted) text = dialog->textValue();
    delete dialog;
    return text;
}

std::optional<int> AskInteger(QWidget* owner, const QString& prompt, const QString& title,
                              const QString& initialText) {
    const std::optional<QString> text = AskText(owner, prompt, title, initialText);
    if (!text) return std::nullopt;
    // A cancel gives nothing, while an accepted text with no leading integer gives 0.
    return LeadingInteger(ToGbk(*text));
}

}  // namespace lorvane
