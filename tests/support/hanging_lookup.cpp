/*
 * A getaddrinfo for the whole program. A name ending in kDomain blocks on a shared mutex and
 * condition variable while `holding` is set, counted in `hanging`. Every other name goes to the
 * next getaddrinfo, found with dlsym. A HangingLookup object sets `holding`, and its destructor
 * clears it, wakes the blocked lookups and waits for the count to return to zero.
 */
#include "support/hanging_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace lorvane::testing {
namespace {

std::mutex mutex;
std::condition_variable changed;
bool holding = false;
int hanging = 0;

bool UnderDomain(const char* name) {
    const size_t length = name == nullptr ? 0 : std::strlen(name);
    const size_t domain = std::strlen(HangingLookup::kDomain);
    // The name must be longer than the domain, so the bare domain itself is passed on; a null name
    // counts as length 0.
    return length > domain && std::strcmp(name + length - domain, HangingLookup::kDomain) == 0;
}

}  // namespace

HangingLookup::HangingLookup() {
    std::lock_guard lock(mutex);
    holding = true;
}

HangingLookup::~HangingLookup() {
    std::unique_lock lock(mutex);
    holding = false;
    changed.notify_all();
    // Waits at most ten seconds for the released lookups to return.
    changed.wait_for(lock, std::chrono::seconds(10), [] { return hanging == 0; });
}

std::string HangingLookup::Address(const std::string& path) {
    return std::string("http://novels") + kDomain + path;
}

int HangingLookup::Hanging() {
    std::lock_guard lock(mutex);
    return hanging;
}

}  // namespace lorvane::testing

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using namespace lorvane::testing;
    if (UnderDomain(node)) {
        std::unique_lock lock(mutex);
        // Every change to `hanging` notifies, so the destructor's wait sees the count drop.
        ++hanging;
        changed.notify_all();
        changed.wait(lock, [] { return !holding; });
        --hanging;
        changed.notify_all();
        // Released lookups report EAI_AGAIN, a temporary resolver failure.
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}
