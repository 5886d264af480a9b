// The verification codes the server has handed out, one live code per account: a code lives a few
// minutes, takes a bounded number of attempts and is used once; a new one is given at most once a
// minute. Kept in memory: a restart only means asking for a new code. Any thread may call.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace server {

class VerifyCodeBook {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr auto lifetime = std::chrono::minutes(5);
    static constexpr auto resendAfter = std::chrono::seconds(60);
    static constexpr int attempts = 5;
    // Accounts with a live code at most; beyond, new codes wait until old ones expire.
    static constexpr size_t maxAccounts = 100000;

    enum class ECheck { Ok, Expired, Incorrect };

    // A new six-digit code (0 to 999999) for the account, replacing its earlier one; nullopt while
    // the earlier one is younger than resendAfter, when the book is full, or when no random number
    // can be had.
    std::optional<int> Issue(int64_t uid, Clock::time_point now);
    // Ok uses the code up. A code past its lifetime, or one whose attempts are spent, is gone:
    // Expired, until a new one is asked for.
    ECheck Check(int64_t uid, int64_t code, Clock::time_point now);

private:
    struct Entry {
        int code = 0;
        Clock::time_point issued;
        int attemptsLeft = attempts;
    };

    std::mutex m_Lock;
    std::unordered_map<int64_t, Entry> m_Codes;
};

}  // namespace server
