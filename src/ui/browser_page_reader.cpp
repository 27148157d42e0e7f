#include "ui/browser_page_reader.h"

#include <unistd.h>

#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "ui/pumping_delay.h"
#include "ui/qt_text.h"

namespace lorvane {
namespace {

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

}  // namespace

bool LetBrowserRunUnderRoot() {
    if (geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

BrowserPageReader::BrowserPageReader(QWebEngineView* browser)
    : QObject(browser), browser_(browser) {
    connect(browser_, &QWebEngineView::loadStarted, this, [this] {
        if (load_ == Load::kAsked) load_ = Load::kLoading;
    });
    connect(browser_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (load_ == Load::kLoading) load_ = ok ? Load::kLoaded : Load::kFailed;
    });
}

std::optional<std::string> BrowserPageReader::Read(const std::string& address) {
    if (abandoned_) return std::nullopt;
    // Addresses come from web pages: the browser goes to web pages only.
    const QUrl url(FromGbk(address));
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return std::string();
    }
    if (dynamic_cast<QuietPage*>(browser_->page()) == nullptr) {
        browser_->setPage(new QuietPage(browser_));
    }
    load_ = Load::kAsked;
    browser_->load(url);
    PumpingDelay(loadLimitMs_, kDelayMilliseconds,
                 [this] { return abandoned_ || load_ == Load::kLoaded || load_ == Load::kFailed; });
    if (abandoned_) return std::nullopt;
    if (load_ == Load::kFailed) return std::string();
    const bool cutShort = load_ != Load::kLoaded;
    if (cutShort) browser_->page()->triggerAction(QWebEnginePage::Stop);
    const std::optional<Rendered> rendered = RenderedText();
    if (abandoned_) return std::nullopt;
    if (!rendered) return std::string();
    // A load cut short may not have replaced the page before, which is no chapter of this row.
    if (cutShort && QUrl(rendered->documentAddress) != url) return std::string();
    return ProgramText(rendered->text);
}

std::optional<BrowserPageReader::Rendered> BrowserPageReader::RenderedText() {
    // The answer may come after this reader has stopped waiting for it, so it goes to a place of
    // its own rather than into this frame.
    struct Answer {
        bool arrived = false;
        QStringList parts;
    };
    auto answer = std::make_shared<Answer>();
    browser_->page()->runJavaScript(kReadText, [answer](const QVariant& result) {
        answer->arrived = true;
        answer->parts = result.toStringList();
    });
    PumpingDelay(kTextLimitMs, kDelayMilliseconds,
                 [this, answer] { return abandoned_ || answer->arrived; });
    if (!answer->arrived || answer->parts.size() != 2) return std::nullopt;
    return Rendered{answer->parts[0], answer->parts[1]};
}

void BrowserPageReader::Abandon() {
    abandoned_ = true;
    // Only a page of this reader's can be loading; asking a browser that has never shown one for
    // its page would make one.
    if (load_ == Load::kAsked || load_ == Load::kLoading) {
        browser_->page()->triggerAction(QWebEnginePage::Stop);
    }
}

}  // namespace lorvane
