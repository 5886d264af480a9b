// Login tokens: random from OpenSSL, and kept by the storage only as a SHA-256 digest, so a copy
// of the database hands out no usable token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

constexpr size_t tokenBytes = 16;

// 32 lower-case hexadecimal digits of fresh random bytes; nullopt when the generator fails.
std::optional<std::string> NewToken();
// Lower-case hexadecimal SHA-256 of the token text.
std::string TokenHash(std::string_view token);

}  // namespace server
