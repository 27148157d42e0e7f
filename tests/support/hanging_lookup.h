// Name lookups that hang, as with a resolver that never answers: the test program's own
// getaddrinfo, which libcurl's resolver threads call, holds every lookup of a name under
// HangingLookup::kDomain until the test lets them go, and passes every other name on to the C
// library.
#pragma once

#include <string>

namespace lorvane::testing {

class HangingLookup {
  public:
    static constexpr const char* kDomain = ".hanging-lookup.test";

    // From now on lookups under kDomain hang.
    HangingLookup();
    // Lets every hanging lookup go (they fail), and waits until they have returned.
    ~HangingLookup();
    HangingLookup(const HangingLookup&) = delete;
    HangingLookup& operator=(const HangingLookup&) = delete;

    // An address on a host whose lookup hangs.
    static std::string Address(const std::string& path);
    // Lookups hanging now.
    static int Hanging();
};

}  // namespace lorvane::testing
