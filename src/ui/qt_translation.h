// Qt's own texts (standard dialogs, the context menus of edit boxes) in Chinese, to match the
// program's texts.
#pragma once

#include <QTranslator>
#include <memory>

namespace lorvane {

// Loads Qt's Simplified Chinese translation from Qt's translations folder and installs it in the
// application; it stays installed while the returned translator lives. Null when the translation
// is not installed (Qt's texts then stay English; the notices' buttons read Chinese either way).
std::unique_ptr<QTranslator> InstallQtChineseTranslation();

}  // namespace lorvane
