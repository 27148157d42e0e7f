/*
 * Turns amount and unit into a millisecond total, then waits in slices, each a fresh local event
 * loop ended by a single-shot precise timer set to the time still left or, when wakeWhen is given,
 * by a check timer that asks it. After each slice the time left is measured again from one clock,
 * so a loop that ends early just starts another slice.
 */
#include "ui/pumping_delay.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace lorvane {
namespace {

double MillisecondsPerUnit(int unit) {
    switch (unit) {
        case kDelayMilliseconds:
            return 1;
        case kDelaySeconds:
            return 1000;
        case kDelayMinutes:
            return 60000;
        case kDelayHours:
            return 3600000;
        default:
            return unit;
    }
}

}  // namespace

bool PumpingDelay(int amount, int unit, const std::function<bool()>& wakeWhen) {
    // For example, 3 with kDelaySeconds gives 3000 ms; a total of zero or less skips the loop and
    // returns at once.
    const auto total = static_cast<qint64>(amount * MillisecondsPerUnit(unit));
    QElapsedTimer clock;
    clock.start();
    for (qint64 remaining = total; remaining > 0; remaining = total - clock.elapsed()) {
        // Asked before each slice as well, so a condition that already holds ends the wait without
        // running a loop.
        if (wakeWhen && wakeWhen()) break;
        QEventLoop loop;
        QTimer due;
        due.setSingleShot(true);
        due.setTimerType(Qt::PreciseTimer);
        QObject::connect(&due, &QTimer::timeout, &loop, &QEventLoop::quit);
        due.start(std::chrono::milliseconds(remaining));
        QTimer check;
        if (wakeWhen) {
            // Capturing by reference holds because exec below blocks until this slice's loop is
            // done.
            QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &wakeWhen] {
                if (wakeWhen()) loop.quit();
            });
            check.start(kWakeCheckMs);
        }
        // A loop refuses to run (-1) once the application has been told to quit.
        if (loop.exec() < 0) {
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(remaining, kWakeCheckMs)));
        }
    }
    return true;
}

}  // namespace lorvane
