// Reads chapter rows through the main window's embedded browser, for the browser path of a
// download. One row at a time, attempt by attempt: load the page, then keep reading the text the
// browser renders until it holds the chapter or the page has had its settle time to write it
// (scripts often write the text some time after the page has loaded, or from a later request);
// an attempt that fell short is followed by the next after a short pause. Everything runs on the
// window's thread, driven by the browser's events and timers; nothing waits.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "core/download/chapter_capture.h"

class QWebEngineView;

namespace lorvane {

// The embedded browser's renderer refuses to start sandboxed under root, which is how the set-up
// scripts run the program on a fresh machine: there it runs without the sandbox (true when switched
// off here). Call before the application object is made.
bool LetBrowserRunUnderRoot();

class BrowserPageReader : public QObject {
    Q_OBJECT
  public:
    explicit BrowserPageReader(QWebEngineView* browser);

    // Longest wait for a page to finish loading (30 s unless set); what the page has rendered by
    // then is read, provided the browser shows it at all.
    void setLoadLimitMs(int ms) { loadLimitMs_ = ms; }
    // How long a loaded page is read again and again before the attempt counts as short (3 s).
    void setSettleMs(int ms) { settleMs_ = ms; }
    // The pause between a short attempt and the next (1 s).
    void setAttemptPauseMs(int ms) { attemptPauseMs_ = ms; }

    // Begins the row; rowEnded follows once it is saved or has failed. Only web addresses (http,
    // https) are loaded: any other shows no text.
    void begin(std::unique_ptr<RowCapture> row);
    // Gives up the row under way, leaving it as it is (no rowEnded follows); a page still
    // loading is stopped.
    void abandon();
    bool busy() const { return row_ != nullptr; }

  signals:
    void rowEnded(int row, bool saved);

  private:
    enum class Step { kIdle, kAsked, kLoading, kReading, kPausing };

    void startAttempt();
    void loadEnded(bool loaded);
    void beginReading(bool cutShort);
    void readText();
    void textRead(const QString& documentAddress, const QString& text);
    void attemptFellShort();
    void finish(bool saved);
    // A page still loading (one read before it had finished) is stopped.
    void stopLoading();

    QWebEngineView* browser_;
    std::unique_ptr<RowCapture> row_;
    Step step_ = Step::kIdle;
    QUrl url_;
    bool cutShort_ = false;          // the attempt's page was read before it had finished loading
    bool pageShown_ = false;         // this attempt loaded a page (and so may be paused after)
    unsigned answerGeneration_ = 0;  // answers of a text read that was given up are dropped
    QElapsedTimer readingSince_;
    QTimer loadLimit_;
    QTimer textLimit_;
    QTimer nextStep_;  // the next reading, or the next attempt
    int loadLimitMs_ = 30000;
    int settleMs_ = 3000;
    int attemptPauseMs_ = 1000;
};

}  // namespace lorvane
