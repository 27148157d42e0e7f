#include "core/web/address.h"

#include <algorithm>
#include <vector>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Whether a link starts with a scheme of its own ("http:", "mailto:"): letters, digits, "+", "-"
// and "." from a letter up to a ":" that comes before any "/", "?" or "#".
bool HasOwnScheme(std::string_view link) {
    const size_t colon = link.find(':');
    // A colon at 0 leaves an empty scheme. A "/", "?" or "#" before the colon fails the character
    // test below, so "a/b:c" has no scheme of its own.
    if (colon == 0 || colon == std::string_view::npos) return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(link[0])) return false;
    return std::all_of(link.begin(), link.begin() + colon, [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// A path ("/a/b/../c") without its "." and ".." steps ("/a/c").
std::string RemoveDotSteps(std::string_view path) {
    // Expects a path that starts with "/", and both callers give one. "/a/b/../c" splits into a,
    // b, "..", c and keeps a, c.
    const std::vector<std::string> steps = SplitText(path.substr(1), "/");
    std::vector<std::string_view> kept;
    for (size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        if (steps[i] == "." || steps[i] == "..") {
            // A ".." at the root finds nothing to remove, so "/../a" becomes "/a".
            if (steps[i] == ".." && !kept.empty()) kept.pop_back();
            if (last) kept.emplace_back();  // "/a/." is the folder "/a/"
            continue;
        }
        kept.push_back(steps[i]);
    }
    std::string result;
    for (std::string_view step : kept) result.append("/").append(step);
    // SplitText drops the empty step after a final "/": the folder keeps its slash.
    if (result.empty() || (path.size() > 1 && path.back() == '/' && result.back() != '/')) {
        result.push_back('/');
    }
    return result;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    const size_t schemeEnd = address.find("://");
    // With no "://", or an empty scheme, the address counts as http.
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
    // The trailing "/" makes sure TextBetween finds a right marker even for a bare "a.com".
    if (text.empty() || text.back() != '/') text.push_back('/');
    std::string scheme = "https://";
    if (text.rfind(scheme, 0) != 0) {
        scheme = "http://";
        if (!ContainsText(text, scheme)) text.insert(0, scheme);
    }
    std::string host = TextBetween(text, scheme, "/");
    if (!keepPort) {
        int colon = FindText(host, ":");
        // The position is 1-based, so for "a.com:8080" the colon is at 6 and the host shrinks to
        // its first 5 bytes, "a.com".
        if (colon > 0) host.resize(colon - 1);
    }
    return host;
}

int PortOfAddress(std::string_view address) {
    std::string host = SiteOfAddress(address, true);
    int colon = FindLastText(host, ":", static_cast<int>(host.size()) + 1);
    if (colon < 0) return AsciiLower(address.substr(0, 5)) == "https" ? 443 : 80;
    // The 1-based colon position used as a 0-based index starts just behind the colon:
    // "a.com:8080" gives "8080". A port that does not begin with a digit gives 0.
    std::string_view behind = std::string_view(host).substr(colon);
    if (behind.empty() || behind[0] < '0' || behind[0] > '9') return 0;
    return LeadingInteger(behind);
}

std::string PathOfAddress(std::string_view address) {
    std::string host = SiteOfAddress(address);
    // The host is lower-cased, so it is searched without case. Searching for the slash from the
    // host's position passes over the "//" of the scheme.
    int hostAt = FindText(address, host, 1, true);
    int slash = FindText(address, "/", hostAt < 0 ? 1 : hostAt);
    if (slash < 0) return "/";
    return std::string(address.substr(slash - 1));
}

std::string ResolveAddress(std::string_view base, std::string_view link) {
    const size_t first = link.find_first_not_of(" \t\r\n\f");
    link = first == std::string_view::npos ? std::string_view() : link.substr(first);
    link = link.substr(0, link.find_last_not_of(" \t\r\n\f") + 1);
    if (HasOwnScheme(link)) return std::string(link);

    std::string full(base);
    size_t hostStart = full.find("://");
    if (hostStart == std::string::npos || full.find_first_of("/?#") < hostStart) {
        full.insert(0, "http://");
        hostStart = 4;
    }
    hostStart += 3;
    const size_t pathStart = std::min(full.find_first_of("/?#", hostStart), full.size());
    const std::string scheme = full.substr(0, hostStart - 3);
    const std::string origin = full.substr(0, pathStart);
    std::string_view rest = std::string_view(full).substr(pathStart);
    // The base's fragment is dropped, but its query stays for empty links and "#" links.
    rest = rest.substr(0, rest.find('#'));
    std::string basePath(rest.substr(0, rest.find('?')));
    if (basePath.empty()) basePath = "/";
    const std::string_view baseQuery = rest.substr(std::min(rest.find('?'), rest.size()));

    if (link.starts_with("//")) return scheme + ":" + std::string(link);
    if (link.empty()) return origin + basePath + std::string(baseQuery);
    if (link[0] == '#') return origin + basePath + std::string(baseQuery) + std::string(link);
    if (link[0] == '?') return origin + basePath + std::string(link);
    const size_t pathEnd = std::min(link.find_first_of("?#"), link.size());
    const std::string_view linkPath = link.substr(0, pathEnd);
    const std::string after(link.substr(pathEnd));
    if (link[0] == '/') return origin + RemoveDotSteps(linkPath) + after;
    const std::string folder = basePath.substr(0, basePath.rfind('/') + 1);
    return origin + RemoveDotSteps(folder + std::string(linkPath)) + after;
}

}  // namespace lorvane
