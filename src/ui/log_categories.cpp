/*
 * Defines the window's log categories at info level and, when "lorvane.core" debug output is on at
 * the call, forwards each core message there as "area: message".
 */
#include "ui/log_categories.h"

#include <QString>

#include "core/log/log.h"

namespace lorvane {

Q_LOGGING_CATEGORY(logCore, "lorvane.core", QtInfoMsg)
Q_LOGGING_CATEGORY(logFetch, "lorvane.fetch", QtInfoMsg)
Q_LOGGING_CATEGORY(logDownload, "lorvane.download", QtInfoMsg)
Q_LOGGING_CATEGORY(logBrowser, "lorvane.browser", QtInfoMsg)
Q_LOGGING_CATEGORY(logRules, "lorvane.rules", QtInfoMsg)

void ForwardCoreLog() {
    // Nobody asked: the core makes no message at all.
    if (!logCore().isDebugEnabled()) return;
    // The check runs once, so switching the category on later installs no sink.
    SetLogSink([](std::string_view area, std::string_view message) {
        // Sizes are passed because a string_view need not end in a null.
        qCDebug(logCore).noquote() << QString::fromUtf8(area.data(), area.size()) +
                                          QStringLiteral(": ") +
                                          QString::fromUtf8(message.data(), message.size());
    });
}

}  // namespace lorvane
