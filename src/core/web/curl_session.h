// The process's libcurl state, shared by every fetch: the library initialised once before any
// thread starts, one cookie store for the fetches that keep no cookie list of their own, one
// reusable handle per thread (so a thread's later requests can ride on its open connection) and
// the limits that tests may shorten.
#pragma once

#include <curl/curl.h>

#include "core/web/page_fetch.h"

namespace lorvane {

// An easy handle for one request after another, so that later requests can ride on the
// connections of earlier ones.
class ReusableCurlHandle {
  public:
    ReusableCurlHandle() = default;
    ~ReusableCurlHandle();
    ReusableCurlHandle(const ReusableCurlHandle&) = delete;
    ReusableCurlHandle& operator=(const ReusableCurlHandle&) = delete;
    // The handle with every option back at its default, or null when libcurl could not make one.
    CURL* Ready();

  private:
    CURL* easy_ = nullptr;
};

// The calling thread's handle with every option back at its default, or null when libcurl could
// not make one. It stays valid until the thread ends.
CURL* ThreadCurlHandle();

// The process-wide cookie store: attached to a handle, it sends the cookies kept for the site and
// keeps the ones the response sets, safely from any number of threads.
CURLSH* ProcessCookieStore();

// The limits in force for a fetch that starts now.
FetchLimits CurrentFetchLimits();

}  // namespace lorvane
