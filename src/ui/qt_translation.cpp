#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace lorvane {

std::unique_ptr<QTranslator> InstallQtChineseTranslation() {
    auto translator = std::make_unique<QTranslator>();
    // "qt" is the catalogue that brings in the translations of Qt's modules.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

}  // namespace lorvane
