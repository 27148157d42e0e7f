/*
 * Stores each control's geometry when it is added. Each place call rebuilds every control from
 * that stored rectangle plus the window's growth, so repeated calls never pile up shifts.
 */
#include "ui/growing_layout.h"

#include <QWidget>
#include <algorithm>

namespace lorvane {

void GrowingLayout::add(QWidget* control, unsigned edges) {
    controls_.push_back({control, control->geometry(), edges});
}

QSize GrowingLayout::growth(QSize size) const {
    return {std::max(0, size.width() - designed_.width()),
            std::max(0, size.height() - designed_.height())};
}

void GrowingLayout::place(QSize size) const {
    const QSize grown = growth(size);
    for (const Placed& placed : controls_) {
        QRect place = placed.designed;
        // Example: designed 800 wide, window 1000. A control with kFollowsRight and kWidens at x
        // 10, width 100 moves to x 210 and widens to 300.
        if (placed.edges & kFollowsRight) place.translate(grown.width(), 0);
        if (placed.edges & kFollowsBottom) place.translate(0, grown.height());
        if (placed.edges & kWidens) place.setWidth(place.width() + grown.width());
        if (placed.edges & kLengthens) place.setHeight(place.height() + grown.height());
        placed.control->setGeometry(place);
    }
}

}  // namespace lorvane
