#include "ui/browser_page_reader.h"

#include <unistd.h>

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "ui/log_categories.h"
#include "ui/qt_text.h"

namespace lorvane {
namespace {

// How often a loaded page's text is read while its scripts may still be writing.
constexpr int kReadIntervalMs = 250;
// Longest wait for the browser to answer one reading of the text.
constexpr int kTextLimitMs = 10000;

// The address of the document the browser shows, and the rendered text of all of it, as a page's
// reader sees it.
const QString kReadText = QStringLiteral(
    "[document.URL, document.documentElement ? document.documentElement.innerText : '']");

// The browser gives "\n" line breaks and keeps no-break spaces, which GBK lacks; the program's
// texts break lines with "\r\n" and the chapter cleaning treats a space as a blank.
std::string ProgramText(QString text) {
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToGbk(text);
}

// The page the reader loads chapters into. The browser is hidden and reads pages nobody looks at:
// what a page says through dialogs, sounds or its console would only stand between the reader and
// the download (a page can put up one alert after another), so none of it comes through.
class QuietPage : public QWebEnginePage {
  public:
    explicit QuietPage(QObject* parent) : QWebEnginePage(parent) { setAudioMuted(true); }

  protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

bool IsWebAddress(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

bool LetBrowserRunUnderRoot() {
    if (geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

BrowserPageReader::BrowserPageReader(QWebEngineView* browser)
    : QObject(browser), browser_(browser) {
    for (QTimer* timer : {&loadLimit_, &textLimit_, &nextStep_}) timer->setSingleShot(true);
    connect(browser_, &QWebEngineView::loadStarted, this, [this] {
        // Until the browser starts the navigation asked for, the end of an earlier one that was
        // cut short may still be reported, and is not this page's.
        if (step_ == Step::kAsked) step_ = Step::kLoading;
    });
    connect(browser_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (step_ == Step::kLoading) loadEnded(ok);
    });
    // A page slow to load is read as far as it has come, and it may still come while it is read.
    connect(&loadLimit_, &QTimer::timeout, this, [this] {
        if (step_ == Step::kAsked || step_ == Step::kLoading) beginReading(true);
    });
    connect(&textLimit_, &QTimer::timeout, this, [this] {
        ++answerGeneration_;
        textRead(QString(), QString());
    });
    connect(&nextStep_, &QTimer::timeout, this, [this] {
        if (step_ == Step::kReading) readText();
        if (step_ == Step::kPausing) startAttempt();
    });
}

void BrowserPageReader::begin(std::unique_ptr<RowCapture> row) {
    row_ = std::move(row);
    startAttempt();
}

void BrowserPageReader::startAttempt() {
    // Addresses come from web pages: the browser goes to web pages only.
    url_ = QUrl(FromGbk(row_->Address()));
    qCDebug(logBrowser) << "row" << row_->Row() + 1 << "attempt" << row_->Attempt() << url_;
    pageShown_ = false;
    cutShort_ = false;
    if (!IsWebAddress(url_)) {
        step_ = Step::kReading;
        readingSince_.start();
        textRead(QString(), QString());
        return;
    }
    if (dynamic_cast<QuietPage*>(browser_->page()) == nullptr) {
        browser_->setPage(new QuietPage(browser_));
    }
    step_ = Step::kAsked;
    browser_->load(url_);
    loadLimit_.start(loadLimitMs_);
}

void BrowserPageReader::loadEnded(bool loaded) {
    loadLimit_.stop();
    if (!loaded) {
        step_ = Step::kReading;
        attemptFellShort();
        return;
    }
    beginReading(false);
}

void BrowserPageReader::beginReading(bool cutShort) {
    loadLimit_.stop();
    step_ = Step::kReading;
    cutShort_ = cutShort;
    pageShown_ = true;
    readingSince_.start();
    readText();
}

void BrowserPageReader::readText() {
    const unsigned generation = ++answerGeneration_;
    QPointer<BrowserPageReader> self(this);
    browser_->page()->runJavaScript(kReadText, [self, generation](const QVariant& result) {
        // The answer may come after the reading was given up, or after the reader has gone.
        if (!self || generation != self->answerGeneration_) return;
        const QStringList parts = result.toStringList();
        if (parts.size() == 2) {
            self->textRead(parts[0], parts[1]);
        } else {
            self->textRead(QString(), QString());
        }
    });
    textLimit_.start(kTextLimitMs);
}

void BrowserPageReader::textRead(const QString& documentAddress, const QString& text) {
    textLimit_.stop();
    if (step_ != Step::kReading) return;
    // A load cut short may not have replaced the page before, which is no chapter of this row.
    const bool foreign = cutShort_ && QUrl(documentAddress) != url_;
    switch (row_->Take(foreign ? std::string() : ProgramText(text))) {
        case RowCapture::Offer::kSaved:
            finish(true);
            return;
        case RowCapture::Offer::kSaveFailed:
            finish(false);
            return;
        case RowCapture::Offer::kTooShort:
            break;
    }
    if (pageShown_ && readingSince_.elapsed() < settleMs_) {
        nextStep_.start(kReadIntervalMs);
    } else {
        attemptFellShort();
    }
}

void BrowserPageReader::attemptFellShort() {
    qCDebug(logBrowser) << "row" << row_->Row() + 1 << "attempt" << row_->Attempt()
                        << "showed too little text";
    if (!row_->NextAttempt()) {
        finish(false);
        return;
    }
    step_ = Step::kPausing;
    nextStep_.start(pageShown_ ? attemptPauseMs_ : 0);
}

void BrowserPageReader::finish(bool saved) {
    stopLoading();
    const int row = row_->Row();
    row_.reset();
    step_ = Step::kIdle;
    emit rowEnded(row, saved);
}

void BrowserPageReader::abandon() {
    stopLoading();
    step_ = Step::kIdle;
    row_.reset();
    ++answerGeneration_;
    for (QTimer* timer : {&loadLimit_, &textLimit_, &nextStep_}) timer->stop();
}

void BrowserPageReader::stopLoading() {
    // Only a page of this reader's can be loading; asking a browser that has never shown one for
    // its page would make one.
    const bool loading = step_ == Step::kAsked || step_ == Step::kLoading || cutShort_;
    if (loading) browser_->page()->triggerAction(QWebEnginePage::Stop);
    cutShort_ = false;
}

}  // namespace lorvane
