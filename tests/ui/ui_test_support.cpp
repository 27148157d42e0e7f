/*
 * Lets window tests act like a user while the code under test sits inside an event loop. WaitFor
 * repeats a check and runs pending events in short slices between tries. BoxScript and StepScript
 * each own a QTimer whose ticks call poll(), which takes at most one step from the front of a
 * queue. They act only while some event loop runs on their thread, such as a dialog's exec or
 * WaitFor. OpenedUrls handles one URL scheme for as long as it exists.
 */
#include "ui_test_support.h"

#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "support/eventually.h"

namespace lorvane::testing {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    return Eventually(done, std::chrono::milliseconds(timeoutMs), [] {
        // Runs what is pending, or waits for the next event, at most a few milliseconds.
        QTimer wake;
        wake.setSingleShot(true);
        // Each slice waits at most about 2 ms: the single-shot wake timer makes processEvents with
        // WaitForMoreEvents return even when nothing else is pending.
        wake.start(2);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Objects handed to deleteLater are deleted here too, so widgets the code under test
        // discards do not linger among the top-level widgets that checks scan.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        // Key_unknown with the character as the event's text delivers it as typed input, so
        // characters without a key code, such as Chinese ones, still arrive.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
}

BoxScript::BoxScript() {
    // Polls every 5 ms on the thread that created the script; the destructor stops the timer, so
    // no step runs after the script is gone.
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
}

BoxScript::~BoxScript() {
    timer_.stop();
}

BoxScript& BoxScript::press(QMessageBox::StandardButton button, Probe whileShown) {
    // Each builder appends one step and returns the script so calls can be chained; steps are used
    // in call order, one per new box.
    steps_.push_back({Step::kPress, button, Qt::Key_unknown, {}, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::Press(const QString& caption, Probe whileShown) {
    steps_.push_back({Step::kPressCaption, QMessageBox::NoButton, Qt::Key_unknown, caption,
                      std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::type(const QString& text, Probe whileShown) {
    steps_.push_back(
        {Step::kType, QMessageBox::NoButton, Qt::Key_unknown, text, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::cancel(Probe whileShown) {
    steps_.push_back(
        {Step::kCancel, QMessageBox::NoButton, Qt::Key_unknown, {}, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::leaveAlone(Probe whileShown) {
    steps_.push_back(
        {Step::kLeave, QMessageBox::NoButton, Qt::Key_unknown, {}, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::key(Qt::Key key, Probe whileShown) {
    steps_.push_back({Step::kKey, QMessageBox::NoButton, key, {}, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::closeBox(Probe whileShown) {
    steps_.push_back(
        {Step::kClose, QMessageBox::NoButton, Qt::Key_unknown, {}, std::move(whileShown)});
    return *this;
}

namespace {

// The captions of the box's buttons as a user reads them, and the one Enter presses.
void ReadButtons(QWidget* box, SeenBox& seen) {
    QList<QPushButton*> buttons;
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        // Hidden buttons are skipped. Sorting by each button's x position inside the box then
        // gives the order a user reads, whatever the order of the children.
        if (button->isVisible()) buttons.push_back(button);
    }
    std::sort(buttons.begin(), buttons.end(), [box](QPushButton* a, QPushButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    for (QPushButton* button : buttons) {
        seen.buttonTexts << button->text();
        // If no button is marked default, defaultButton stays empty.
        if (button->isDefault()) seen.defaultButton = button->text();
    }
}

}  // namespace

void BoxScript::poll() {
    // With no steps left, boxes are neither answered nor recorded.
    if (steps_.empty()) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The property marks a box as handled, so a box that is left alone or still closing is not
        // taken again for the next step on later ticks.
        if (!widget->isVisible() || widget->property("lorvaneScriptSeen").toBool()) continue;
        auto* box = qobject_cast<QMessageBox*>(widget);
        auto* input = qobject_cast<QInputDialog*>(widget);
        if (box == nullptr && input == nullptr) continue;
        widget->setProperty("lorvaneScriptSeen", true);
        const Step step = steps_.front();
        // The step is removed before the probe or any click runs, because those can start nested
        // event loops in which this timer fires again.
        steps_.pop_front();
        SeenBox seen;
        seen.title = widget->windowTitle();
        seen.modal = widget->isModal();
        if (box != nullptr) {
            seen.text = box->text();
            seen.details = box->informativeText();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
        } else {
            seen.text = input->labelText();
            seen.initialText = input->textValue();
        }
        ReadButtons(widget, seen);
        seen_.push_back(seen);
        if (step.whileShown) step.whileShown();
        switch (step.kind) {
            case Step::kLeave:
                return;
            case Step::kKey: {
                // Where a user's key goes: the widget that has the focus in the box.
                QWidget* focus = widget->focusWidget();
                // With no focus widget, the key goes to the box itself.
                QTest::keyClick(focus != nullptr ? focus : widget, step.key);
                return;
            }
            case Step::kClose: {
                QCloseEvent close;
                // Marked spontaneous so the dialog treats it as a close from the window system, as
                // from the title bar, rather than a call to close().
                QSpontaneKeyEvent::setSpontaneous(&close);
                QApplication::instance()->notify(widget, &close);
                return;
            }
            default:
                break;
        }
        QAbstractButton* button = nullptr;
        if (box != nullptr && step.kind == Step::kPress) {
            button = box->button(step.button);
        } else if (box != nullptr && step.kind == Step::kPressCaption) {
            for (QAbstractButton* candidate : box->buttons()) {
                // If several buttons share the caption, the last one wins.
                if (candidate->text() == step.text) button = candidate;
            }
        } else if (input != nullptr && step.kind != Step::kPress) {
            if (step.kind == Step::kType) input->setTextValue(step.text);
            button = input->findChild<QDialogButtonBox*>()->button(
                step.kind == Step::kType ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        }
        // Pressing a real button, the way a user's click ends the box. A box that cannot be
        // answered is closed, so that the test fails instead of hanging.
        if (button == nullptr || !button->isEnabled()) {
            ADD_FAILURE() << "cannot answer the box \"" << seen.title.toStdString()
                          << "\" as the script says";
            static_cast<QDialog*>(widget)->reject();
            return;
        }
        // Returns after one box, so each tick answers at most one.
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
}

OpenedUrls::OpenedUrls(const char* scheme) : scheme_(QString::fromLatin1(scheme)) {
    // Qt's openUrl for this scheme now calls the open slot, which records the URL instead of
    // starting a program; the destructor removes the handler.
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

OpenedUrls::~OpenedUrls() {
    QDesktopServices::unsetUrlHandler(scheme_);
}

StepScript::StepScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(2);
}

StepScript::~StepScript() {
    timer_.stop();
}

StepScript& StepScript::when(std::function<bool()> condition, std::function<void()> action) {
    steps_.push_back({std::move(condition), std::move(action)});
    return *this;
}

void StepScript::poll() {
    // Only the front step's condition is checked. Later steps wait even if their conditions
    // already hold, which keeps them in order.
    if (steps_.empty() || !steps_.front().condition()) return;
    const Step step = steps_.front();
    // Popped before the action runs, because an action that clicks or opens a dialog re-enters the
    // event loop, and this timer would otherwise run the same step again.
    steps_.pop_front();
    step.action();
}

}  // namespace lorvane::testing
