// Message boxes that close by themselves: every question and report of the program goes through
// TimedNotice. The flags and answers are the classic message-box numbers, so callers compare
// answers with kNoticeYes and the like.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace lorvane {

// Answers.
inline constexpr int kNoticeNotShown = 0;
inline constexpr int kNoticeOk = 1;
inline constexpr int kNoticeCancel = 2;
inline constexpr int kNoticeYes = 6;
inline constexpr int kNoticeNo = 7;
inline constexpr int kNoticeTimedOut = 32000;
inline constexpr int kNoticeAction = 100;  // the button NoticeExtras adds

// Flags: an icon plus a button set.
inline constexpr int kNoticeError = 16;           // error icon, OK
inline constexpr int kNoticeInformation = 64;     // information icon, OK
inline constexpr int kNoticeAskYesNo = 36;        // question icon, yes and no
inline constexpr int kNoticeAskYesNoCancel = 35;  // question icon, yes, no and cancel
inline constexpr int kNoticeAutoCloseMs = 3000;   // notices ending in "(3秒后自动关闭)"
inline constexpr char kNoticeObjectName[] = "TimedNotice";

// What a report may add to its box: lines under its text (where the book was written), and a
// button of its own beside the others ("打开文件夹"), which answers kNoticeAction.
struct NoticeExtras {
    QString details;
    QString actionCaption;
};

// Shows the box until it is answered or `timeoutMs` has passed (0: no time-out) and returns the
// pressed button, kNoticeTimedOut, or kNoticeNotShown when no box could be shown. On the GUI thread
// the box is modal and owned by the active window. From any other thread the GUI thread shows it
// without an owner while the calling thread waits, so the windows stay usable meanwhile.
int TimedNotice(const QString& title, const QString& text, int timeoutMs, int flags,
                const NoticeExtras& extras = {});

// A notice with one button (kNoticeError or kNoticeInformation) that closes itself after
// kNoticeAutoCloseMs and says so under `text`.
int AutoClosingNotice(const QString& title, const QString& text, int flags);
// A refusal: that notice as an error, for a handler that gives up on what was asked.
void AutoClosingRefusal(const QString& title, const QString& text);

// GUI thread only: shows the box without owner and without waiting; `answered` runs on the GUI
// thread with the answer once the box has gone (kNoticeNotShown if it was destroyed unanswered).
QMessageBox* ShowTimedNotice(const QString& title, const QString& text, int timeoutMs, int flags,
                             std::function<void(int)> answered = {},
                             const NoticeExtras& extras = {});

// For tests: every time-out above `ms` is shortened to `ms`; 0 restores the real time-outs.
void LimitNoticeTimeouts(int ms);

}  // namespace lorvane
