#pragma once

#include "capture/download/HttpUrl.h"

#include <string>
#include <vector>

namespace HttpRequest {
// The text of a GET request for url as libcurl writes it: Host, User-Agent, Accept and Referer, then
// the item's own lines. An own line of one of those names takes its place ("Name:" alone removes
// it; a custom Host only on the item's own server); "Name;" sends a header without value.
std::string Get(const THttpUrl& url, const std::string& userAgent, const std::string& referrer,
                const std::vector<std::string>& ownLines, bool sameOrigin);
} // namespace HttpRequest
