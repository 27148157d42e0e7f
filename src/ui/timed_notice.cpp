#include "ui/timed_notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ui/qt_text.h"

namespace lorvane {
namespace {

std::atomic<int> timeoutLimit{0};

int EffectiveTimeout(int timeoutMs) {
    const int limit = timeoutLimit.load();
    return (limit > 0 && timeoutMs > limit) ? limit : timeoutMs;
}

QMessageBox::Icon IconOf(int flags) {
    switch (flags & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The buttons of a button set, in the order they stand in the box.
QList<QMessageBox::StandardButton> ButtonsOf(int flags) {
    switch (flags & 0x0F) {
        case 1:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case 2:
            return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
        case 3:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case 4:
            return {QMessageBox::Yes, QMessageBox::No};
        case 5:
            return {QMessageBox::Retry, QMessageBox::Cancel};
        default:
            return {QMessageBox::Ok};
    }
}

// Set here rather than left to a translation: the notices' texts name the buttons ("请点击\"是\""),
// so the buttons must read so whatever translation is installed.
QString CaptionOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return QStringLiteral("确定");
        case QMessageBox::Cancel:
            return QStringLiteral("取消");
        case QMessageBox::Abort:
            return QStringLiteral("中止");
        case QMessageBox::Retry:
            return QStringLiteral("重试");
        case QMessageBox::Ignore:
            return QStringLiteral("忽略");
        case QMessageBox::Yes:
            return QStringLiteral("是");
        case QMessageBox::No:
            return QStringLiteral("否");
        default:
            return QString();
    }
}

int AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return 1;
        case QMessageBox::Cancel:
            return 2;
        case QMessageBox::Abort:
            return 3;
        case QMessageBox::Retry:
            return 4;
        case QMessageBox::Ignore:
            return 5;
        case QMessageBox::Yes:
            return 6;
        case QMessageBox::No:
            return 7;
        default:
            return kNoticeNotShown;
    }
}

// What one box knows about its answer while it is up.
struct BoxAnswer {
    int answer = kNoticeNotShown;
    bool finished = false;
};

// The close box answers what Escape answers (the last button: cancel where there is one, OK on a
// box with only OK), instead of ending the box with no button pressed.
class NoticeBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (!event->spontaneous()) return QMessageBox::closeEvent(event);
        event->ignore();
        if (QAbstractButton* button = escapeButton()) button->click();
    }
};

QMessageBox* MakeBox(const QString& title, const QString& text, int timeoutMs, int flags,
                     const NoticeExtras& extras, QWidget* owner,
                     const std::shared_ptr<BoxAnswer>& state) {
    auto* box = new NoticeBox(owner);
    box->setObjectName(kNoticeObjectName);
    box->setWindowTitle(title);
    box->setText(Caption(text));
    box->setInformativeText(Caption(extras.details));
    box->setIcon(IconOf(flags));
    const QList<QMessageBox::StandardButton> buttons = ButtonsOf(flags);
    if (!extras.actionCaption.isEmpty())
        box->addButton(extras.actionCaption, QMessageBox::ActionRole);
    for (const QMessageBox::StandardButton button : buttons) {
        box->addButton(button)->setText(CaptionOf(button));
    }
    // Enter presses the first button unless the flags name the second or third.
    const int defaultIndex = (flags >> 8) & 0x3;
    box->setDefaultButton(buttons.value(defaultIndex, buttons.first()));
    box->setEscapeButton(box->button(buttons.last()));
    // A notice must stay answerable even when its owner is disabled during a run.
    box->setEnabled(true);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, state](QAbstractButton* button) {
        const QMessageBox::StandardButton standard = box->standardButton(button);
        state->answer = standard == QMessageBox::NoButton ? kNoticeAction : AnswerOf(standard);
    });
    const int timeout = EffectiveTimeout(timeoutMs);
    if (timeout > 0) {
        QTimer::singleShot(timeout, box, [box, state] {
            if (state->finished) return;
            state->answer = kNoticeTimedOut;
            box->done(QDialog::Rejected);
        });
    }
    QObject::connect(box, &QDialog::finished, box, [state] { state->finished = true; });
    return box;
}

// The window a notice belongs to: the active one, but never another notice. A notice just
// answered can still be the active window until it is deleted, and a box it owned would be
// deleted with it while still up.
QWidget* NoticeOwner() {
    QWidget* owner = QApplication::activeWindow();
    while (owner != nullptr && owner->objectName() == QLatin1String(kNoticeObjectName)) {
        owner = owner->parentWidget();
    }
    return (owner != nullptr && owner->isVisible()) ? owner : nullptr;
}

// Hands an answer to a thread that waits for it. If the box never gets shown or is destroyed
// unanswered, the last owner's destructor answers kNoticeNotShown so the waiter never hangs.
struct WaitingCaller {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int answer = kNoticeNotShown;

    void setAnswer(int value) {
        std::lock_guard lock(mutex);
        if (done) return;
        answer = value;
        done = true;
        answered.notify_all();
    }
    int wait() {
        std::unique_lock lock(mutex);
        answered.wait(lock, [this] { return done; });
        return answer;
    }
};

struct AnswerOnce {
    explicit AnswerOnce(std::shared_ptr<WaitingCaller> caller) : caller(std::move(caller)) {}
    ~AnswerOnce() { caller->setAnswer(kNoticeNotShown); }
    std::shared_ptr<WaitingCaller> caller;
};

}  // namespace

void LimitNoticeTimeouts(int ms) {
    timeoutLimit.store(ms);
}

QMessageBox* ShowTimedNotice(const QString& title, const QString& text, int timeoutMs, int flags,
                             std::function<void(int)> answered, const NoticeExtras& extras) {
    auto state = std::make_shared<BoxAnswer>();
    QMessageBox* box = MakeBox(title, text, timeoutMs, flags, extras, nullptr, state);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Answered when the box finishes; a box destroyed unfinished answers "not shown".
    auto report = std::make_shared<std::function<void(int)>>(std::move(answered));
    auto reportOnce = [report](int answer) {
        if (!*report) return;
        auto call = std::move(*report);
        *report = nullptr;
        call(answer);
    };
    QObject::connect(box, &QDialog::finished, box,
                     [state, reportOnce] { reportOnce(state->answer); });
    QObject::connect(box, &QObject::destroyed, [reportOnce] { reportOnce(kNoticeNotShown); });
    box->show();
    return box;
}

int TimedNotice(const QString& title, const QString& text, int timeoutMs, int flags,
                const NoticeExtras& extras) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || qobject_cast<QApplication*>(app) == nullptr) return kNoticeNotShown;

    if (QThread::currentThread() == app->thread()) {
        auto state = std::make_shared<BoxAnswer>();
        QPointer<QMessageBox> box =
            MakeBox(title, text, timeoutMs, flags, extras, NoticeOwner(), state);
        box->exec();
        const int answer = state->finished ? state->answer : kNoticeNotShown;
        delete box;  // null already when its owner went away meanwhile
        return answer;
    }

    auto caller = std::make_shared<WaitingCaller>();
    auto once = std::make_shared<AnswerOnce>(caller);
    const bool posted = QMetaObject::invokeMethod(
        app,
        [once, title, text, timeoutMs, flags, extras]() mutable {
            ShowTimedNotice(
                title, text, timeoutMs, flags,
                [once](int answer) { once->caller->setAnswer(answer); }, extras);
        },
        Qt::QueuedConnection);
    once.reset();
    if (!posted) return kNoticeNotShown;
    return caller->wait();
}

int AutoClosingNotice(const QString& title, const QString& text, int flags) {
    return TimedNotice(title, text + QStringLiteral("\r\n(3秒后自动关闭)"), kNoticeAutoCloseMs,
                       flags);
}

void AutoClosingRefusal(const QString& title, const QString& text) {
    AutoClosingNotice(title, text, kNoticeError);
}

}  // namespace lorvane
