#include "ui/main_window.h"

namespace lorvane {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("MainWindow");
    setWindowTitle(QStringLiteral("Lorvane V1.4.9.2 By：Tamsel"));
    setGeometry(50, 50, 700, 527);
}

}  // namespace lorvane
