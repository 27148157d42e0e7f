// What the window tests share: waiting for a condition while the event loop runs, and a script that
// answers the program's message boxes and input dialogs the way a user would, by pressing their
// real buttons.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Failing comparisons show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace lorvane::testing {

// Eventually (support/eventually.h) with the event loop run between the checks: runs it until
// `done` holds or `timeoutMs` has passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// Types the text into the widget as key presses, one character at a time (any characters, unlike
// QTest::keyClicks).
void TypeText(QWidget* widget, const QString& text);

// A box or dialog the script met.
struct SeenBox {
    QString title;
    QString text;         // message text or prompt
    QString details;      // message boxes: the lines under the text
    QString initialText;  // input dialogs only
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;  // every button's caption, left to right
    QString defaultButton;    // the caption of the button that Enter presses
    bool modal = false;
};

// Answers boxes as they appear, one step per box, in order.
class BoxScript {
  public:
    BoxScript();
    ~BoxScript();

    // `whileShown` runs when the box is up, before it is answered.
    using Probe = std::function<void()>;
    BoxScript& press(QMessageBox::StandardButton button, Probe whileShown = {});
    BoxScript& Press(const QString& caption, Probe whileShown = {});  // a button of its own
    BoxScript& type(const QString& text, Probe whileShown = {});      // input dialog: text, then OK
    BoxScript& cancel(Probe whileShown = {});                         // input dialog: cancel
    BoxScript& leaveAlone(Probe whileShown = {});                     // let the box time out
    BoxScript& key(Qt::Key key, Probe whileShown = {});  // a key press where the focus is
    BoxScript& closeBox(Probe whileShown = {});          // the title bar's close box

    const std::vector<SeenBox>& seen() const { return seen_; }
    bool finished() const { return steps_.empty(); }

  private:
    struct Step {
        enum Kind { kPress, kPressCaption, kType, kCancel, kLeave, kKey, kClose } kind;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        Qt::Key key = Qt::Key_unknown;
        QString text;
        Probe whileShown;
    };
    void poll();

    QTimer timer_;
    std::deque<Step> steps_;
    std::vector<SeenBox> seen_;
};

// Stands in for the desktop: records what the program asks to open with a scheme's program
// ("file" for files and folders, "http" for pages).
class OpenedUrls : public QObject {
    Q_OBJECT
  public:
    explicit OpenedUrls(const char* scheme);
    ~OpenedUrls() override;
    std::vector<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls.push_back(url); }

  private:
    QString scheme_;
};

// Runs actions once their conditions hold, one step at a time and in order, from a timer of its
// own: the steps also run while a click handler waits inside the event loop (a download run), the
// way a user's clicks arrive meanwhile.
class StepScript {
  public:
    StepScript();
    ~StepScript();

    StepScript& when(std::function<bool()> condition, std::function<void()> action);
    bool finished() const { return steps_.empty(); }

  private:
    struct Step {
        std::function<bool()> condition;
        std::function<void()> action;
    };
    void poll();

    QTimer timer_;
    std::deque<Step> steps_;
};

}  // namespace lorvane::testing
