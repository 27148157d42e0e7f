// The main window: the chapter-list address, the chapter list and its commands, the book's title
// and author, and the download and merge commands.
#pragma once

#include <QWidget>

namespace lorvane {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace lorvane
