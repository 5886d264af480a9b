// Codes from OpenSSL's generator, drawn without modulo bias.
#include "server/VerifyCodeBook.h"

#include <openssl/rand.h>

#include <cstring>

namespace server {
namespace {

// Draws four random bytes at a time and throws away values from the uneven tail of the 32-bit
// range. A generator failure ends the loop with nullopt instead of a weaker code.
std::optional<int> RandomCode() {
    constexpr uint32_t range = 1000000;
    // 4294967295 % 1000000 is 967295, so limit is 4294000000 and each code comes from exactly 4294
    // values of v.
    constexpr uint32_t limit = UINT32_MAX - UINT32_MAX % range;
    for (;;) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
        uint32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        if (v < limit) return static_cast<int>(v % range);
    }
}

}  // namespace

std::optional<int> VerifyCodeBook::Issue(int64_t uid, Clock::time_point now) {
    std::lock_guard lock(m_Lock);
    if (const auto it = m_Codes.find(uid); it != m_Codes.end() && now - it->second.issued < resendAfter) {
        return std::nullopt;
    }
    // Replacing an account's own entry does not grow the map, so only a new account can trigger
    // the sweep of expired codes.
    if (m_Codes.size() >= maxAccounts && !m_Codes.count(uid)) {
        std::erase_if(m_Codes, [&](const auto& e) { return now - e.second.issued >= lifetime; });
        if (m_Codes.size() >= maxAccounts) return std::nullopt;
    }
    const auto code = RandomCode();
    // The earlier entry is still untouched here, so a failed draw leaves it as it was.
    if (!code) return std::nullopt;
    m_Codes[uid] = Entry{*code, now, attempts};
    return code;
}

VerifyCodeBook::ECheck VerifyCodeBook::Check(int64_t uid, int64_t code, Clock::time_point now) {
    std::lock_guard lock(m_Lock);
    const auto it = m_Codes.find(uid);
    if (it == m_Codes.end()) return ECheck::Expired;
    if (now - it->second.issued >= lifetime) {
        m_Codes.erase(it);
        return ECheck::Expired;
    }
    // A spent code stays until it expires, so that asking again waits out the resend time.
    if (it->second.attemptsLeft <= 0) return ECheck::Expired;
    if (code == it->second.code) {
        m_Codes.erase(it);
        return ECheck::Ok;
    }
    // The fifth wrong code brings this to 0; from then on even the right code gets Expired.
    --it->second.attemptsLeft;
    return ECheck::Incorrect;
}

}  // namespace server
