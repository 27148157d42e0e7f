// What a download run shows in the window, gathered as the run reports it and applied once a
// frame: a fast site reports thousands of chapters a second, and each would otherwise move the
// highlight, scroll the list and repaint the list and the status line on its own.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <optional>

namespace lorvane {

class MainWindow;

class RunDisplay : public QObject {
    Q_OBJECT
  public:
    explicit RunDisplay(MainWindow& window);

    // A task has begun on the row: it is highlighted and scrolled into view.
    void rowStarted(int row);
    // The row needs no more watching: its highlight goes.
    void rowSettled(int row);
    // The row's status or check mark changed.
    void rowChanged(int row);
    // The run has saved this many chapters.
    void progress(int downloadedCount);
    // Applies everything gathered so far, at once (before the end-of-run report).
    void flush();
    // While held, the status line keeps what the window put there (why the run paused) and the
    // count of saved chapters is not shown.
    void holdStatus(bool held) { statusHeld_ = held; }

  private:
    void gathered();

    MainWindow& window_;
    QTimer frame_;
    std::map<int, bool> highlight_;  // by row: highlighted or not, as last reported
    int lastStarted_ = -1;
    int firstChanged_ = -1;
    int lastChanged_ = -1;
    std::optional<int> progress_;
    bool statusHeld_ = false;
};

}  // namespace lorvane
