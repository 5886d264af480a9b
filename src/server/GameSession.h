// What the server keeps about one client connection between its messages.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "server/TokenBucket.h"

struct GameSession {
    // Songs remembered per connection, so that a flood of starts cannot grow it without end.
    static constexpr size_t maxSongs = 256;

    // The peer's address without the port ("127.0.0.1", "::1"); limits are kept per address.
    std::string address;
    // The account and token digest of the last login on this connection; 0 and empty before.
    int64_t uid = 0;
    std::string tokenHash;
    // Chart md5 to the package song id, learnt from StartGame's "songFolder" for the results report.
    std::map<std::string, int> songIdByMd5;
    // Error reports of this connection.
    server::TokenBucket feedback;

    bool LoggedIn() const { return uid != 0; }
};
