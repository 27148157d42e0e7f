// A fetch whose transfer its caller drives, so that one thread can run many at once through
// libcurl's multi interface: the request is set up on a handle, the caller performs the transfer,
// and Finish reads the answer exactly as PageFetch (page_fetch.h) gives it, with the same options,
// out-parameters and failures.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/web/page_fetch.h"

namespace lorvane {

class PageRequest {
  public:
    // Sets up `curl` (with every option at its default) for the request. `options`, and what its
    // pointers point at, must outlive the request.
    PageRequest(CURL* curl, std::string_view address, const FetchOptions& options);
    ~PageRequest();
    PageRequest(const PageRequest&) = delete;
    PageRequest& operator=(const PageRequest&) = delete;

    // Whether there is a transfer to perform: not for an address that is no web address, nor when
    // a stop was asked for already. Without one, Finish(CURLE_URL_MALFORMAT) gives the failure.
    bool Ready() const;
    // The body (empty for a failed fetch), given the transfer's result; fills the options'
    // out-parameters. The handle is free for another request afterwards.
    std::string Finish(CURLcode result);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lorvane
