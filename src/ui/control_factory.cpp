#include "ui/control_factory.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

#include "ui/qt_text.h"

namespace lorvane {
namespace {

// Characters on a line of a box's whole-text tip: a pattern has few spaces to break at.
constexpr qsizetype kTipLineCharacters = 60;

// Shows an edit box's whole text as its tip when the box is too narrow for it.
class WholeTextTip : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* box = static_cast<QLineEdit*>(watched);
        const QString tip = WholeTextTipOf(box);
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, box);
        }
        return true;
    }
};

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
    auto* box = new QLineEdit(text, parent);
    box->installEventFilter(new WholeTextTip(box));
    return Place(box, name, x, y, width, height);
}

QString WholeTextTipOf(const QLineEdit* box) {
    const QString text = box->text();
    // The room the box gives its text: its inside, less the frame and margins of the text.
    const int room = box->contentsRect().width() - 8;
    if (text.isEmpty() || box->fontMetrics().horizontalAdvance(text) <= room) return {};
    // Rich text, so that the tip keeps the text's own "<" and "&" and breaks where it is told.
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += kTipLineCharacters) {
        lines << text.mid(at, kTipLineCharacters).toHtmlEscaped();
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                        int width, int height) {
    auto* button = new QPushButton(Caption(text), parent);
    // Enter presses the focused button, as Space does, also outside dialogs.
    button->setAutoDefault(true);
    return Place(button, name, x, y, width, height);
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
