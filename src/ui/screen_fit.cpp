/*
 * Fits window sizes and places into the available area of a screen, falling back to the primary
 * screen, and leaves them as they are when no area is known. Margins come from the difference
 * between a window's frame and inside geometry, so a size for the inside can be shrunk by the
 * frame.
 */
#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace lorvane {
namespace {

constexpr int kDockGap = 5;
constexpr int kDockDrop = 40;

}  // namespace

QRect AvailableArea(const QWidget* widget) {
    const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QMargins FrameMargins(const QWidget* widget) {
    if (widget == nullptr) return {};
    const QWidget* window = widget->window();
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom()};
}

QSize FitSize(QSize size, const QWidget* near) {
    const QRect area = AvailableArea(near);
    if (area.isEmpty()) return size;
    const QMargins frame = FrameMargins(near);
    return size.boundedTo(area.size().shrunkBy(frame));
}

QPoint DockedPosition(const QRect& main, const QSize& size, const QRect& area, int overRight) {
    const int top = main.y() + kDockDrop;
    QPoint place(main.x() + main.width() + kDockGap, top);
    // The right side is full when the frame would pass the area's right edge: main at x 0, 800
    // wide, gap 5 and a 400-wide frame reach 1205, past a 1024-wide area.
    if (!area.isEmpty() && place.x() + size.width() > area.x() + area.width()) {
        const int left = main.x() - kDockGap - size.width();
        place.setX(left >= area.x() ? left : overRight - size.width());
    }
    return area.isEmpty() ? place : WithinArea(QRect(place, size), area).topLeft();
}

QRect WithinArea(QRect frame, const QRect& area) {
    frame.setSize(frame.size().boundedTo(area.size()));
    // Shrinking first keeps the clamp's upper bound at or above its lower one: a 1100-wide frame
    // in an area at x 0, 1024 wide, becomes 1024 wide at x 0.
    frame.moveLeft(std::clamp(frame.x(), area.x(), area.x() + area.width() - frame.width()));
    frame.moveTop(std::clamp(frame.y(), area.y(), area.y() + area.height() - frame.height()));
    return frame;
}

}  // namespace lorvane
