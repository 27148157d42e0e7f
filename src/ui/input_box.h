// The modal text-input dialog through which the program asks for a name or a number.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace lorvane {

inline constexpr char kInputBoxObjectName[] = "InputBox";

// The entered text, or nothing when the user cancelled. `owner` may be hidden or disabled: the
// dialog stays usable either way.
std::optional<QString> AskText(QWidget* owner, const QString& prompt, const QString& title,
                               const QString& initialText);

// Integer mode: the integer at the start of the entered text, 0 when it starts with none.
std::optional<int> AskInteger(QWidget* owner, const QString& prompt, const QString& title,
                              const QString& initialText);

}  // namespace lorvane
