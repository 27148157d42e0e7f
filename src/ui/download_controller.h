// The window side of a download: the handlers of "下载章节内容", "暂停"/"继续", "停止", the
// auto-merge and EPUB check boxes and "合并全本", the end-of-run report, and the shutdown when the
// window goes. The run itself (queuing the checked rows for its download lanes, counting, merging)
// is the core's DownloadRun; this class shows it, down to where the book went: the reports of a
// written book name its files and offer to open their folder. A run is driven by events: the start
// command starts it and returns; the run's RunEvents hand the lanes' reports over to the window's
// thread, and its end (or, on the browser path, the last row read) brings the end-of-run report. A
// run that pauses itself after a run of failed chapters asks the reader whether to go on or stop.
#pragma once

#include <QEventLoopLocker>
#include <QObject>
#include <QPointer>
#include <memory>

class QMessageBox;

namespace lorvane {

class BrowserPageReader;
class DownloadRun;
class MainWindow;
class RunDisplay;
class RunEvents;
class WorkerPool;

class DownloadController : public QObject {
    Q_OBJECT
  public:
    // Connects the window's download, pause, stop, auto-merge and merge controls and sets the
    // window's download shutdown. `pool` is the program's one pool and outlives the window.
    DownloadController(MainWindow& window, WorkerPool& pool);
    ~DownloadController() override;

    // "下载章节内容": starts the run and returns.
    void startDownload();
    void pauseOrContinue();
    void stopDownload();
    void autoMergeClicked(bool checked);
    // "合并全本".
    void mergeClicked();
    // "同时生成EPUB": remembered; ticked when the whole book is on disk, its EPUB is written now.
    void epubClicked(bool checked);
    // The window is closing: a run is stopped and a page still loading given up; the program ends
    // once the running tasks have finished.
    void windowClosing();
    // Stops a running pool and waits until it is idle; run before the rule window is destroyed.
    void shutdown();
    // A new chapter list is on screen: auto-merge is ticked again if a run with failures unticked
    // it.
    void listReplaced();

    bool running() const { return run_ != nullptr; }
    // The browser path is paused between rows: no row is under way until "继续".
    bool waitingForContinue() const { return captureWaitsForContinue_; }

  signals:
    // A run has ended and its report has been shown; the window is idle again.
    void runEnded();

  private:
    // The browser path: the next checked row, or the end of the run.
    void captureNextRow();
    void captureRowEnded(int row, bool saved);
    // The run has paused itself after a run of failures: the reader is asked to go on or stop.
    void runStalled(const QString& reason);
    void closeStallQuestion();
    void endRun();
    void finishRun(bool autoMerge);
    // With "同时生成EPUB" ticked, writes the EPUB of the book just merged; false when that failed.
    bool writeEpubIfTicked();
    // Every row of the list on screen is saved and the book is written.
    bool wholeBookOnDisk() const;

    MainWindow& window_;
    WorkerPool& pool_;
    BrowserPageReader* pageReader_;  // owned by the window's browser
    RunDisplay* display_;            // owned by the window
    std::unique_ptr<DownloadRun> run_;
    RunEvents* events_ = nullptr;  // the hand-over of the run under way
    // Keeps the program from ending, once its windows have closed, before the run has.
    std::unique_ptr<QEventLoopLocker> quitLock_;
    bool captureWaitsForContinue_ = false;  // the browser path is paused between rows
    QPointer<QMessageBox> stallQuestion_;   // go on or stop, after a run of failures
    unsigned stallQuestionsAsked_ = 0;      // also counts the questions the program closed
    bool autoMergeUntickedByRun_ = false;
};

}  // namespace lorvane
