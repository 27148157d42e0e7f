// The window tests need one application object for the whole program.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/browser_page_reader.h"

int main(int argc, char** argv) {
    // Also when the test list is read at build time, outside CTest's environment. The offscreen
    // screen is a laptop's, 1366×768, not the platform's 800×600: the windows dock and fit by
    // the room a real screen gives them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" LORVANE_OFFSCREEN_SCREEN);
    }
    lorvane::LetBrowserRunUnderRoot();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
