// What the core does, told to whoever listens: the command line prints it with --verbose, the
// window passes it to Qt's logging (category "lorvane.core", switched on with QT_LOGGING_RULES).
// Nobody listens by default, and then a message costs one atomic load: its text is never made.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace lorvane {

// Receives every message, on the thread that logs it; it must be safe to call from any thread.
// `area` names the part of the core ("fetch", "download", "list", "merge"); texts are UTF-8.
using LogSink = std::function<void(std::string_view area, std::string_view message)>;

// Installs the sink (an empty one stops logging). Set it before the threads that log start.
void SetLogSink(LogSink sink);
bool LogEnabled();
void WriteLog(std::string_view area, std::string_view message);

// Log("fetch", "GET ", address, " -> ", status): the parts are streamed only when a sink listens.
template <typename... Parts>
void Log(std::string_view area, const Parts&... parts) {
    if (!LogEnabled()) return;
    std::ostringstream message;
    (message << ... << parts);
    WriteLog(area, message.str());
}

}  // namespace lorvane
