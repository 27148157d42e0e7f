#include "ui/control_factory.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/qt_text.h"

namespace lorvane {
namespace {

template <typename Control>
Control* Place(Control* control, const char* name, int x, int y, int width, int height) {
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(x, y, width, height);
    return control;
}

}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                  int height) {
    auto* label = new QLabel(Caption(text), parent);
    label->setTextFormat(Qt::PlainText);
    return Place(label, name, x, y, width, height);
}

QLineEdit* MakeEditBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                       int width, int height) {
    return Place(new QLineEdit(text, parent), name, x, y, width, height);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height) {
    return Place(new QPushButton(Caption(text), parent), name, x, y, width, height);
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height) {
    return Place(new QCheckBox(Caption(text), parent), name, x, y, width, height);
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                        int width, int height) {
    return Place(new QGroupBox(title, parent), name, x, y, width, height);
}

void UseWindowFont(QWidget* window) {
    QFont font = window->font();
    font.setPixelSize(12);
    window->setFont(font);
}

}  // namespace lorvane
