// The dialogs in which a file to open or a name to save under is chosen, made wide enough that
// their columns (name, size, type, date) show whole, and no larger than the screen.
#pragma once

#include <QString>

class QWidget;

namespace lorvane {

// The file chosen, or an empty text when the reader cancelled. `filter` as QFileDialog takes it
// ("网页 (*.html *.htm);;所有文件 (*)").
QString ChooseFileToOpen(QWidget* owner, const QString& title, const QString& filter);
// `name` is the name offered.
QString ChooseFileToSave(QWidget* owner, const QString& title, const QString& name,
                         const QString& filter);

}  // namespace lorvane
