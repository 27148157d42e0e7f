// Book text made fit for XML markup. Titles and chapters come from web pages and may hold anything:
// markup characters, control bytes, runs of "?" left by failed conversions.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// The GBK text with "&", "<", ">", '"' and "'" written as entities, and without the control
// characters: those XML 1.0 forbids (every byte below 0x20 but the tab) and DEL, which it
// discourages. Still GBK.
std::string EscapeXml(std::string_view gbk);

// EscapeXml, then UTF-8: ready to stand in a document's markup.
std::string XmlTextOfGbk(std::string_view gbk);

}  // namespace lorvane
