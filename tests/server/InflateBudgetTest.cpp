// The inflate budget of connections that have not logged in, on a clock the test moves: what one
// frame may inflate per address and in all, what goes back after, the one log line per address,
// and a flood of frames that inflate past the limit from 64 hosts, whose inflating stays within the
// budgets while a login from elsewhere always gets through.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/FrameCodec.h"
#include "server/GameConnection.h"
#include "server/InflateBudget.h"

namespace {

using namespace std::chrono_literals;
using Clock = server::InflateBudget::Clock;

constexpr const char* kKey = "TestKey-16-bytes";

// Small round figures, so that every allowance can be worked out by hand.
server::InflateBudget::Limits Small() {
    server::InflateBudget::Limits l;
    l.perAddressBurst = 1000;
    l.perAddressPerSecond = 100;
    l.sharedBurst = 2000;
    l.sharedPerSecond = 500;
    l.ownPart = 100;
    return l;
}

TEST(InflateBudget, AFrameMayInflateWhatItsAddressAndTheSharedBudgetLeave) {
    server::InflateBudget budget(Small());
    const Clock::time_point t0{};
    // The address first pays 50 for the payload; the most it can then give is 950.
    EXPECT_EQ(budget.Allow("10.0.0.1", 50, 5000, t0), 950u);
    budget.Charge("10.0.0.1", 50, 300, t0);  // 650 left; the shared budget pays 200 of it: 1800 left
    EXPECT_EQ(budget.Allow("10.0.0.1", 50, 5000, t0), 600u);
    EXPECT_EQ(budget.Allow("10.0.0.1", 50, 5000, t0), 600u) << "nothing is spent before it is paid";
    budget.Charge("10.0.0.1", 50, 600, t0);  // nothing left; 1300 shared

    // Another address has its own, but shares what is left of the shared budget.
    EXPECT_EQ(budget.Allow("10.0.0.2", 0, 5000, t0), 1000u);
    budget.Charge("10.0.0.2", 0, 1000, t0);  // 400 shared
    EXPECT_EQ(budget.Allow("10.0.0.3", 0, 5000, t0), 500u) << "the own part and the 400 shared";
    budget.Charge("10.0.0.3", 0, 500, t0);
    EXPECT_EQ(budget.Allow("10.0.0.4", 0, 5000, t0), 100u)
        << "with the shared budget spent, the own part is still there";
    EXPECT_EQ(budget.Allow("10.0.0.5", 0, 60, t0), 60u) << "never more than asked";

    // The first address has nothing left: less than the own part.
    EXPECT_EQ(budget.Allow("10.0.0.1", 0, 5000, t0), 0u);
    // Two seconds later it has 200, and the shared budget 1000.
    EXPECT_EQ(budget.Allow("10.0.0.1", 20, 5000, t0 + 2s), 180u);

    // Frames decoded at once overdraw the shared budget: it refills from below.
    budget.Charge("10.0.0.4", 0, 1100, t0 + 2s);  // 1000 from the shared budget
    budget.Charge("10.0.0.5", 0, 1100, t0 + 2s);  // 1000 more: -1000
    EXPECT_EQ(budget.Allow("10.0.0.6", 0, 5000, t0 + 5s), 600u) << "three seconds refill 1500";
}

TEST(InflateBudget, ARefusalIsToldOncePerAddressUntilItsBudgetHasRefilled) {
    server::InflateBudget budget(Small());
    const Clock::time_point t0{};
    EXPECT_FALSE(budget.FirstRefusal("10.0.0.1")) << "an address never seen has nothing to tell";
    ASSERT_EQ(budget.Allow("10.0.0.1", 900, 5000, t0), 100u);
    budget.Charge("10.0.0.1", 900, 100, t0);
    ASSERT_EQ(budget.Allow("10.0.0.1", 900, 5000, t0 + 1s), 0u);
    EXPECT_TRUE(budget.FirstRefusal("10.0.0.1"));
    EXPECT_FALSE(budget.FirstRefusal("10.0.0.1"));
    ASSERT_EQ(budget.Allow("10.0.0.1", 900, 5000, t0 + 2s), 0u);
    EXPECT_FALSE(budget.FirstRefusal("10.0.0.1"));
    // Ten seconds of 100 refill its 1000 from nothing: a new spell, told again.
    ASSERT_EQ(budget.Allow("10.0.0.1", 0, 5000, t0 + 12s), 1000u);
    budget.Charge("10.0.0.1", 0, 1000, t0 + 12s);
    ASSERT_EQ(budget.Allow("10.0.0.1", 0, 5000, t0 + 12s), 0u);
    EXPECT_TRUE(budget.FirstRefusal("10.0.0.1"));
}

// 64 hosts, an address each, send a frame that inflates far past the request limit every 5 ms
// for five seconds, on the default budgets; a player logs in from elsewhere every 100 ms. What is
// inflated is what the codec inflated, the time is the test's own.
TEST(InflateBudget, SixtyFourHostsSendingBombsCannotStarveTheLoopNorALogin) {
    server::InflateBudget budget;
    const auto& l = budget.GetLimits();
    const size_t limit = server::GameConnection::maxRequestText;
    FrameCodec codec;
    const std::string bomb = codec
                                 .EncodeOutboundPayload(kKey, R"({"func":"Heartbeat","pad":")" +
                                                                  std::string(4 * limit, 'a') + R"("})")
                                 .value();
    const std::string login =
        codec.EncodeOutboundPayload(kKey, R"({"func":"Login","UUID":"device-a","mobile":""})").value();

    constexpr int hosts = 64;
    constexpr int seconds = 5;
    constexpr auto step = 5ms;
    const Clock::time_point t0{};
    size_t inflated = 0, beyondOwnParts = 0;
    int decoded = 0, refused = 0, logged = 0, logins = 0;
    size_t perSecond[seconds] = {};
    int tick = 0;
    for (auto now = t0; now < t0 + std::chrono::seconds(seconds); now += step, ++tick) {
        const auto second =
            static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(now - t0).count());
        for (int h = 0; h < hosts; ++h) {
            const auto out =
                budget.Decode(codec, "127.30.0." + std::to_string(h + 1), kKey, bomb, limit, 32, now);
            ASSERT_FALSE(out.request);
            ASSERT_TRUE(out.refused);
            ASSERT_STREQ(out.reason, server::InflateBudget::refusedReason);
            inflated += out.inflated;
            perSecond[second] += out.inflated;
            beyondOwnParts += out.inflated > l.ownPart ? out.inflated - l.ownPart : 0;
            out.inflated > 0 ? ++decoded : ++refused;
            logged += out.logIt;
        }
        if (tick % 20 == 0) {
            const auto out = budget.Decode(codec, "127.9.0.2", kKey, login, limit, 32, now);
            ASSERT_TRUE(out.request) << "a login from elsewhere at " << tick * 5 << " ms";
            ++logins;
        }
    }
    const int sent = hosts * tick;
    // Inflating stops one byte past what was allowed at most: `decoded` bytes in all.
    const double addressBound = hosts * (l.perAddressBurst + l.perAddressPerSecond * seconds) + decoded;
    const double sharedBound = l.sharedBurst + l.sharedPerSecond * seconds + decoded;
    EXPECT_EQ(logins, 10 * seconds);
    EXPECT_LE(static_cast<double>(inflated), addressBound) << "no address inflates past its own budget";
    EXPECT_LE(static_cast<double>(beyondOwnParts), sharedBound)
        << "beyond each frame's own part, all addresses share one budget";
    // Unbounded, every frame would have inflated the whole limit.
    EXPECT_LT(static_cast<double>(inflated), 0.01 * sent * static_cast<double>(limit));
    // Once the bursts are spent (within the first two seconds), the refill rates bound the work:
    // what an address holds at the start of the window is less than one frame's payload and own part.
    size_t later = 0;
    for (int s = 2; s < seconds; ++s) later += perSecond[s];
    EXPECT_LE(static_cast<double>(later),
              hosts * (l.perAddressPerSecond * (seconds - 2) + static_cast<double>(bomb.size() + l.ownPart)) +
                  decoded);
    EXPECT_GT(refused, 4 * decoded) << "most frames are refused before they are decoded";
    EXPECT_EQ(logged, hosts) << "one line per address, not per frame";
}

}  // namespace
