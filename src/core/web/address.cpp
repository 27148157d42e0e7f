#include "core/web/address.h"

#include <algorithm>

#include "core/text/gbk_text.h"

namespace lorvane {

bool IsWebAddress(std::string_view address) {
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return true;
    const std::string scheme = AsciiLower(address.substr(0, schemeEnd));
    // A "://" behind anything but scheme letters ("x.com/?u=http://y") is no scheme's.
    const bool isScheme = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    return !isScheme || scheme == "http" || scheme == "https";
}

std::string SiteOfAddress(std::string_view address, bool keepPort) {
    std::string text = AsciiLower(address);
    if (text.empty() || text.back() != '/') text.push_back('/');
    std::string scheme = "https://";
    if (text.rfind(scheme, 0) != 0) {
        scheme = "http://";
        if (!ContainsText(text, scheme)) text.insert(0, scheme);
    }
    std::string host = TextBetween(text, scheme, "/");
    if (!keepPort) {
        int colon = FindText(host, ":");
        if (colon > 0) host.resize(colon - 1);
    }
    return host;
}

int PortOfAddress(std::string_view address) {
    std::string host = SiteOfAddress(address, true);
    int colon = FindLastText(host, ":", static_cast<int>(host.size()) + 1);
    if (colon < 0) return AsciiLower(address.substr(0, 5)) == "https" ? 443 : 80;
    std::string_view behind = std::string_view(host).substr(colon);
    if (behind.empty() || behind[0] < '0' || behind[0] > '9') return 0;
    return LeadingInteger(behind);
}

std::string PathOfAddress(std::string_view address) {
    std::string host = SiteOfAddress(address);
    int hostAt = FindText(address, host, 1, true);
    int slash = FindText(address, "/", hostAt < 0 ? 1 : hostAt);
    if (slash < 0) return "/";
    return std::string(address.substr(slash - 1));
}

}  // namespace lorvane
