#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include "ui/screen_fit.h"

namespace lorvane {
namespace {

// Room for the four columns of a folder's files beside the dialog's side bar.
constexpr int kDialogWidth = 880;
constexpr int kDialogHeight = 520;

QString Choose(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(FitSize(QSize(kDialogWidth, kDialogHeight), dialog.parentWidget()));
    // Qt's own dialog (where the desktop offers none) would cut its columns short: size, type
    // and date take the room their texts need, the name the rest.
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString ChooseFileToOpen(QWidget* owner, const QString& title, const QString& filter) {
    QFileDialog dialog(owner, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Choose(dialog);
}

QString ChooseFileToSave(QWidget* owner, const QString& title, const QString& name,
                         const QString& filter) {
    QFileDialog dialog(owner, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(name);
    return Choose(dialog);
}

}  // namespace lorvane
