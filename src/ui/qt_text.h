// The one crossing between the core's GBK texts and Qt's strings. Texts shown by a widget also get
// Qt's line breaks, since the program's own texts break lines with "\r\n".
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "core/text/gbk_text.h"

namespace lorvane {

inline QString FromGbk(std::string_view gbk) {
    return QString::fromStdString(GbkToUtf8(gbk));
}

inline std::string ToGbk(const QString& text) {
    return Utf8ToGbk(text.toStdString());
}

// A program text as a caption: "\r\n" becomes the line break a Qt label or button understands.
inline QString Caption(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace lorvane
