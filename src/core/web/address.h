// Splitting a page address into the host, port and path that a fetch connects to. All texts are
// GBK; positions are 1-based.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// Whether the address names a web page: its scheme is "http" or "https" (any letter case), or it
// has none (then it is taken as "http"). "ftp://x" and "file:///x" are no web addresses.
bool IsWebAddress(std::string_view address);

// The lower-cased host of an address, without scheme and path, and without its port unless
// `keepPort`. Empty when nothing stands between the scheme and the first "/".
std::string SiteOfAddress(std::string_view address, bool keepPort = false);

// The port to connect to: the written one, else 443 for "https" addresses and 80 for others.
int PortOfAddress(std::string_view address);

// Everything from the first "/" behind the host, query included, in the address's own case; "/"
// when there is none.
std::string PathOfAddress(std::string_view address);

// The address a link on the page at `base` leads to, as a browser forms it: a link with a scheme
// stands as it is, "//host/..." takes the base's scheme, "/path" its scheme and host, "?query" its
// path, and any other the base's folder, with "." and ".." steps taken out. Blanks around the
// link are dropped; a fragment stays. A base without a scheme is taken as "http://".
std::string ResolveAddress(std::string_view base, std::string_view link);

}  // namespace lorvane
