// Keeping windows on the screen they are shown on: small screens (1024×700, 1366×768) have less
// room than the windows' designed sizes and places assume. Positions and sizes are those of the
// window manager's frames; a window not framed yet is taken to get a frame like `near`'s.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace lorvane {

// The part of the screen that `widget` is on that windows may take (without panels); the primary
// screen's when it is on none.
QRect AvailableArea(const QWidget* widget);
// The frame that the window manager has put around the top-level window of `widget` (none before
// it is shown, or without a window manager).
QMargins FrameMargins(const QWidget* widget);

// `size` (of a window's inside), made small enough for the window, framed like `near`, to fit on
// the screen `near` is on.
QSize FitSize(QSize size, const QWidget* near);

// Where a docked window's frame of `size` goes beside the frame `main`, within `area`: 5 px right
// of it and 40 px below its top where the screen has room; else as far left of it; else over
// it, its right edge at `overRight` (so that it leaves the main window's most used part clear).
// Never above or below the area.
QPoint DockedPosition(const QRect& main, const QSize& size, const QRect& area, int overRight);

// `frame` moved to lie within `area`, and shrunk where it is larger.
QRect WithinArea(QRect frame, const QRect& area);

}  // namespace lorvane
