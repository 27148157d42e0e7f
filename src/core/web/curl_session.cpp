#include "core/web/curl_session.h"

#include <array>
#include <csignal>
#include <mutex>

namespace lorvane {
namespace {

// libcurl must be initialised before a second thread exists. The static below runs while the
// program loads, before main and so before any thread; the same function guards later callers.
bool PrepareLibrary() {
    static const bool ready = [] {
        // A peer that closes its end while we write must not kill the process.
        std::signal(SIGPIPE, SIG_IGN);
        return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    }();
    return ready;
}
[[maybe_unused]] const bool libraryPreparedAtLoad = PrepareLibrary();

struct CookieStore {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void LockStore(CURL*, curl_lock_data data, curl_lock_access, void* store) {
    static_cast<CookieStore*>(store)->locks[data].lock();
}

void UnlockStore(CURL*, curl_lock_data data, void* store) {
    static_cast<CookieStore*>(store)->locks[data].unlock();
}

std::mutex limitsLock;
FetchLimits& Limits() {
    static FetchLimits limits;
    return limits;
}

}  // namespace

ReusableCurlHandle::~ReusableCurlHandle() {
    if (easy_) curl_easy_cleanup(easy_);
}

CURL* ReusableCurlHandle::Ready() {
    if (easy_) {
        // libcurl before 8.0 does not free the list of cookie files at a reset; the empty name
        // that switched the cookie engine on for the last request would leak 17 bytes. Switching
        // the engine off first frees it (the cookies stay in the shared store).
        curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
        curl_easy_reset(easy_);
    } else if (PrepareLibrary()) {
        easy_ = curl_easy_init();
    }
    return easy_;
}

CURL* ThreadCurlHandle() {
    thread_local ReusableCurlHandle handle;
    return handle.Ready();
}

CURLSH* ProcessCookieStore() {
    // Never freed: handles of threads that outlive main may still be attached to it.
    static CookieStore* store = [] {
        PrepareLibrary();
        auto* made = new CookieStore;
        made->share = curl_share_init();
        if (made->share) {
            curl_share_setopt(made->share, CURLSHOPT_LOCKFUNC, LockStore);
            curl_share_setopt(made->share, CURLSHOPT_UNLOCKFUNC, UnlockStore);
            curl_share_setopt(made->share, CURLSHOPT_USERDATA, made);
            curl_share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
        return made;
    }();
    return store->share;
}

FetchLimits CurrentFetchLimits() {
    std::lock_guard lock(limitsLock);
    return Limits();
}

void SetFetchLimits(const FetchLimits& limits) {
    std::lock_guard lock(limitsLock);
    Limits() = limits;
}

}  // namespace lorvane
