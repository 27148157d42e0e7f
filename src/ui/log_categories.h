// The window's logging, one category per area; all are quiet unless switched on, for example with
// QT_LOGGING_RULES="lorvane.*.debug=true". "lorvane.core" carries what the core logs (core/log).
#pragma once

#include <QLoggingCategory>

namespace lorvane {

Q_DECLARE_LOGGING_CATEGORY(logCore)
Q_DECLARE_LOGGING_CATEGORY(logFetch)
Q_DECLARE_LOGGING_CATEGORY(logDownload)
Q_DECLARE_LOGGING_CATEGORY(logBrowser)
Q_DECLARE_LOGGING_CATEGORY(logRules)

// Passes the core's messages to "lorvane.core" when that category is switched on.
void ForwardCoreLog();

}  // namespace lorvane
