// Reads chapter pages through the main window's embedded browser, for the browser path of a
// download: navigate, wait until the page has finished loading (its scripts have run), and take the
// text the browser rendered from the document. Everything runs on the window's thread; the waits
// keep the window's events served.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

class QWebEngineView;

namespace lorvane {

// The embedded browser's renderer refuses to start sandboxed under root, which is how the set-up
// scripts run the program on a fresh machine: there it runs without the sandbox (true when switched
// off here). Call before the application object is made.
bool LetBrowserRunUnderRoot();

class BrowserPageReader : public QObject {
    Q_OBJECT
  public:
    // Longest wait for the rendered text once the page is there.
    static constexpr int kTextLimitMs = 10000;

    explicit BrowserPageReader(QWebEngineView* browser);

    // Longest wait for a page to finish loading (30 s unless set); what the page has rendered by
    // then is read, provided the browser shows it at all.
    void setLoadLimitMs(int ms) { loadLimitMs_ = ms; }

    // The rendered text of the page at `address` (a GBK address), as GBK with "\r\n" line breaks;
    // empty when the page could not be loaded or the address is not an http or https one. Nothing
    // once Abandon has been called.
    std::optional<std::string> Read(const std::string& address);

    // Ends a wait under way at once and makes every later Read give nothing; used when the window
    // closes during a run.
    void Abandon();
    // Reads again after an Abandon.
    void Reset() { abandoned_ = false; }

  private:
    // kAsked until the browser starts the navigation asked for: the end of an earlier one that was
    // cut short may still be reported before that, and is not this page's.
    enum class Load { kAsked, kLoading, kLoaded, kFailed };

    struct Rendered {
        QString documentAddress;
        QString text;
    };
    std::optional<Rendered> RenderedText();

    QWebEngineView* browser_;
    int loadLimitMs_ = 30000;
    Load load_ = Load::kLoaded;
    bool abandoned_ = false;
};

}  // namespace lorvane
