// Which redirects a fetch follows and where its Referer may go: only the package's own host, or
// https, so a plain-http hop to a stranger never happens and a stranger never hears the Referer.
#include <gtest/gtest.h>

#include "engine/io/HttpRequest.h"

using engine::HttpRequest;

// Checks the two address rules of HttpRequest as plain functions on strings, with no request sent.
// RedirectAllowed takes the address a fetch is at and the one it is sent to, and depends on the
// direction: http to https passes, the way back does not, even on one host. SameHost compares the
// host part alone.
TEST(HttpRequest, FollowsRedirectsOnlyToItsHostOrToHttps) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
        const char* why;
    };
    const Case cases[] = {
        {"http://cdn.example/a.zip", "http://cdn.example:8080/b.zip", true, "the same host, another port"},
        {"http://cdn.example/a.zip", "http://CDN.Example/b.zip", true, "host names are case-blind"},
        {"http://cdn.example/a.zip", "https://mirror.example/b.zip", true, "https anywhere"},
        {"https://cdn.example/a.zip", "https://cdn.example/b.zip", true, "https on the same host"},
        {"http://cdn.example/a.zip", "http://evil.example/b.zip", false, "another host over plain http"},
        {"http://cdn.example/a.zip", "http://cdn.example.evil.example/b", false,
         "a host that only starts alike"},
        {"https://cdn.example/a.zip", "http://cdn.example/b.zip", false, "down from https to http"},
        {"http://cdn.example/a.zip", "ftp://cdn.example/b.zip", false, "another scheme"},
        {"http://cdn.example/a.zip", "file:///etc/passwd", false, "a local file"},
        {"http://cdn.example/a.zip", "not an address", false, "no address at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpRequest::RedirectAllowed(c.from, c.to), c.allowed) << c.why;
}

TEST(HttpRequest, TellsWhetherTwoAddressesNameOneHost) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
        const char* why;
    };
    // The third case has user information before the "@", which is no part of the host:
    // "cdn.example" is compared with "cdn.example.evil.example", and a test for a common start
    // would wrongly accept it. The last shows that no lookup takes place, as both names usually
    // lead to the same machine.
    const Case cases[] = {
        {"http://cdn.example/a", "https://cdn.example:444/b", true, "scheme and port do not matter"},
        {"http://cdn.example/a", "https://mirror.example/b", false, "another host"},
        {"http://user@cdn.example/a", "http://cdn.example.evil.example/", false, "the host, not a prefix"},
        {"http://127.0.0.1/a", "http://localhost/a", false, "names are compared, not where they lead"},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpRequest::SameHost(c.a, c.b), c.same) << c.why;
}
