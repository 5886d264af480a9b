// The head of one HTTP/1.x request, read strictly: a request line of method, origin-form target and
// version, then header lines, nothing folded, no body. Anything else is refused with the status a
// server answers it with.
#pragma once

#include <string>
#include <string_view>

namespace server {

struct HttpRequestHead {
    static constexpr size_t maxHeaders = 64;

    int status = 0;  // 0: a request to serve; else the error status to answer
    std::string reason;
    std::string method;
    std::string target;  // the path as sent, percent escapes and all, without a query
    std::string version;

    // `head` runs up to and including the blank line that ends it.
    static HttpRequestHead Parse(std::string_view head);
    // The target's path with its escapes decoded; false when an escape is broken or decodes to a NUL.
    static bool DecodePath(std::string_view target, std::string& out);
};

}  // namespace server
