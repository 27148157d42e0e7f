// The commands below the chapter list: mark all, invert all, highlight every n-th row, toggle or
// delete the highlighted rows, move them up or down, the double click that opens a row's chapter
// file, and the list's right-click menu. The core changes the table in one step; this class asks
// for input, shows refusals and keeps the highlight on the rows a command leaves highlighted. The
// commands stay usable while a chapter list is fetched or a download runs.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

#include "core/chapters/list_editing.h"

namespace lorvane {

class MainWindow;

class ChapterListCommands : public QObject {
    Q_OBJECT
  public:
    // Connects the list buttons and the list's double click.
    explicit ChapterListCommands(MainWindow& window);

    void markAllClicked();
    void invertAllClicked();
    void everyNthClicked();
    void toggleHighlightedClicked();
    void deleteHighlightedClicked();
    void moveClicked(MoveDirection direction);
    // Opens the chapter file of the row with the desktop's program for it, unless the click hit
    // the first column or the file does not exist.
    void rowDoubleClicked(int row, int column);
    // The list's right-click menu at `position` (in the list's viewport): the buttons' commands,
    // and for the row under the pointer its chapter page in the browser or its address copied.
    void showListMenu(const QPoint& position);

  private:
    // Runs an edit that inserts, deletes or moves rows. The view is reset by it: the caller
    // highlights rows again; the scroll position is kept here.
    void restructure(const std::function<void(ChapterTable&)>& edit);

    MainWindow& window_;
};

}  // namespace lorvane
