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
// Buttons are pressed by Enter as well as Space when they have the focus.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                  int height);
// An edit box too narrow for its text shows the whole text as its tip.
QLineEdit* MakeEditBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                       int width, int height);
// The tip that shows the box's whole text, in lines of 60 characters; empty while it fits.
QString WholeTextTipOf(const QLineEdit* box);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height);
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                        int width, int height);

// The windows' font: 12 pixels, the size the fixed layout was made for.
void UseWindowFont(QWidget* window);

}  // namespace lorvane
