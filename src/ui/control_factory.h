// Controls placed at fixed pixel positions, each named by its documented name so that tests and
// other code find it with findChild.
#pragma once

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lorvane {

// Texts may break lines with "\r\n". Labels show plain text only, never markup from a page.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                  int height);
QLineEdit* MakeEditBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                       int width, int height);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                        int width, int height);

// The windows' font: 12 pixels, the size the fixed layout was made for.
void UseWindowFont(QWidget* window);

}  // namespace lorvane
