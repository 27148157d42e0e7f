#include "ui_test_support.h"

#include <stdlib.h>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/text/gbk_text.h"

namespace lorvane::testing {

TemporaryWorkDir::TemporaryWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvane-ui-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TemporaryWorkDir::~TemporaryWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
}

BoxScript::BoxScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
}

BoxScript::~BoxScript() {
    timer_.stop();
}

BoxScript& BoxScript::Press(QMessageBox::StandardButton button, Probe whileShown) {
    steps_.push_back({Step::kPress, button, {}, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::Type(const QString& text, Probe whileShown) {
    steps_.push_back({Step::kType, QMessageBox::NoButton, text, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::Cancel(Probe whileShown) {
    steps_.push_back({Step::kCancel, QMessageBox::NoButton, {}, std::move(whileShown)});
    return *this;
}

BoxScript& BoxScript::LeaveAlone(Probe whileShown) {
    steps_.push_back({Step::kLeave, QMessageBox::NoButton, {}, std::move(whileShown)});
    return *this;
}

void BoxScript::Poll() {
    if (steps_.empty()) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->property("lorvaneScriptSeen").toBool()) continue;
        auto* box = qobject_cast<QMessageBox*>(widget);
        auto* input = qobject_cast<QInputDialog*>(widget);
        if (box == nullptr && input == nullptr) continue;
        widget->setProperty("lorvaneScriptSeen", true);
        const Step step = steps_.front();
        steps_.pop_front();
        SeenBox seen;
        seen.title = widget->windowTitle();
        seen.modal = widget->isModal();
        if (box != nullptr) {
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
        } else {
            seen.text = input->labelText();
            seen.initialText = input->textValue();
        }
        seen_.push_back(seen);
        if (step.whileShown) step.whileShown();
        if (step.kind == Step::kLeave) return;
        QAbstractButton* button = nullptr;
        if (box != nullptr && step.kind == Step::kPress) {
            button = box->button(step.button);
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
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
}

StepScript::StepScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(2);
}

StepScript::~StepScript() {
    timer_.stop();
}

StepScript& StepScript::When(std::function<bool()> condition, std::function<void()> action) {
    steps_.push_back({std::move(condition), std::move(action)});
    return *this;
}

void StepScript::Poll() {
    if (steps_.empty() || !steps_.front().condition()) return;
    const Step step = steps_.front();
    steps_.pop_front();
    step.action();
}

std::string RuleFileText(const std::vector<std::vector<std::string>>& rules) {
    static const char* const kFields[] = {
        "网址",         "章节列表正则表达式", "小说名正则表达式", "作者正则表达式",
        "章节内容左侧", "章节内容右侧",       "页面抓取"};
    std::string text = "<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<小说站点>";
    for (const auto& rule : rules) {
        text += "\r\n\t<" + rule[0];
        for (size_t field = 1; field < rule.size() && field <= 7; ++field) {
            text += std::string(" ") + kFields[field - 1] + "=\"" + rule[field] + "\"";
        }
        text += "/>";
    }
    text += "\r\n</小说站点>";
    return Utf8ToGbk(text);
}

}  // namespace lorvane::testing
