// Controls placed at their designed pixels in a window of a designed size, which the window may
// outgrow (maximised, or resized by the reader): then each control keeps its place, follows the
// right or bottom edge, or stretches with it, as it was added. At the designed size, and below it,
// every control is exactly where it was placed.
#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace lorvane {

class GrowingLayout {
  public:
    enum Edge : unsigned {
        kStays = 0,
        kFollowsRight = 1,   // moves right as the window widens
        kFollowsBottom = 2,  // moves down as the window grows taller
        kWidens = 4,         // takes the added width
        kLengthens = 8,      // takes the added height
    };

    explicit GrowingLayout(QSize designed) : designed_(designed) {}

    // `control` is placed already; it keeps that place at the designed size.
    void add(QWidget* control, unsigned edges);
    // Places every control for a window of `size`.
    void place(QSize size) const;
    // How much wider and taller than designed `size` is (nothing below the designed size).
    QSize growth(QSize size) const;

  private:
    struct Placed {
        QWidget* control;
        QRect designed;
        unsigned edges;
    };
    QSize designed_;
    std::vector<Placed> controls_;
};

}  // namespace lorvane
