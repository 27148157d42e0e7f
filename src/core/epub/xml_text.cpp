/*
 * Escapes GBK text for XML byte by byte, leaving it in GBK; XmlTextOfGbk adds the conversion to
 * UTF-8, so that its result can stand in a document's markup.
 */
#include "core/epub/xml_text.h"

#include "core/text/gbk_text.h"

namespace lorvane {

std::string EscapeXml(std::string_view gbk) {
    std::string escaped;
    escaped.reserve(gbk.size() + gbk.size() / 8);
    for (size_t at = 0; at < gbk.size();) {
        const int length = CharLength(gbk, at);
        // A two-byte character is copied whole, so its second byte is never read as a markup or
        // control character.
        if (length == 2) {
            escaped.append(gbk.substr(at, 2));
            at += 2;
            continue;
        }
        const char c = gbk[at++];
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";  // also keeps "]]>" out of the text
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                // The unsigned cast lets bytes from 0x80 up pass; as a signed char they would be
                // negative and fail the test.
                if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) || c == '\t') escaped += c;
        }
    }
    return escaped;
}

std::string XmlTextOfGbk(std::string_view gbk) {
    return GbkToUtf8(EscapeXml(gbk));
}

}  // namespace lorvane
