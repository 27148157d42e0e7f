// The window side of a download: the handlers of "下载章节内容", "暂停"/"继续", "停止", the
// auto-merge check box and "合并全本", the end-of-run report, and the shutdown when the window
// goes. The run itself (posting a task per checked row, counting, merging) is the core's
// DownloadRun; this class shows it. Worker threads report rows and progress through queued calls,
// so every widget change happens on the window's thread.
#pragma once

#include <QObject>

namespace lorvane {

class BrowserPageReader;
class DownloadRun;
class MainWindow;
class WorkerPool;

class DownloadController : public QObject {
    Q_OBJECT
  public:
    // Connects the window's download, pause, stop, auto-merge and merge controls and sets the
    // window's download shutdown. `pool` is the program's one pool and outlives the window.
    DownloadController(MainWindow& window, WorkerPool& pool);

    // "下载章节内容": returns when the run has ended. Meanwhile the window's events are served, so
    // pause, stop and the list commands run inside it.
    void StartDownload();
    void PauseOrContinue();
    void StopDownload();
    void AutoMergeClicked(bool checked);
    // "合并全本".
    void MergeClicked();
    // Stops a running pool and waits until it is idle; run before the rule window is destroyed.
    void Shutdown();

    bool running() const { return run_ != nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The browser path: the checked rows one by one through the window's browser.
    void CaptureChapters(DownloadRun& run);
    void FinishRun(bool autoMerge, DownloadRun& run);
    void StopRun();
    void ShowRow(int row);
    void WaitUntilIdle();

    MainWindow& window_;
    WorkerPool& pool_;
    BrowserPageReader* pageReader_;  // owned by the window's browser
    DownloadRun* run_ = nullptr;     // the run the start handler is waiting for
    bool stopFlag_ = false;          // the user stopped the current run: no end report
};

}  // namespace lorvane
