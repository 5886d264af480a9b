// Cutting frames out of the byte stream: split and merged frames, garbage before a header, length
// fields that cannot be parsed or can never fit, frames that stop arriving, and the empty frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/FrameReader.h"

namespace {

// An inbound header takes 13 bytes, so n payload bytes make a frame of 13 + n. The size must be
// one for which InboundHeader yields a header, since its result is dereferenced directly.
std::string Inbound(const std::string& payload, char spare = '0') {
    return *ServerFrame::InboundHeader(payload.size(), spare) + payload;
}

// A short Append fails the test, but the assertion leaves just this helper and the caller runs on.
// Feeding beyond the capacity therefore needs Append itself, as in the last test.
void Feed(FrameReader& r, std::string_view bytes) {
    ASSERT_EQ(r.Append({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), bytes.size());
}

std::string Held(const FrameReader& r) {
    const auto d = r.Data();
    return {d.begin(), d.end()};
}

// Runs passes at one time stamp until nothing more comes out; at most `passes` of them.
std::vector<std::string> Drain(FrameReader& r, int64_t now = 0, int passes = 10) {
    std::vector<std::string> out;
    // A pass without a payload does not end the loop, because it may have dropped garbage in front
    // of a frame that the next pass takes. The stamp stays the same, so no frame can stall while
    // draining.
    for (int i = 0; i < passes; ++i) {
        if (auto p = r.Next(now)) out.push_back(std::move(*p));
    }
    return out;
}

using Payloads = std::vector<std::string>;

}  // namespace

TEST(FrameReader, AFrameArrivingInPiecesIsTakenOnceWhole) {
    FrameReader r(EFrameDirection::Inbound);
    const std::string frame = Inbound("PAYLOAD-ABCDEFGH");
    // The frame has 13 + 16 = 29 bytes: 28 go in singly here and none of those prefixes may yield
    // a payload, then the last byte completes it.
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        Feed(r, frame.substr(i, 1));
        EXPECT_FALSE(r.Next(0)) << "after " << i + 1 << " bytes";
    }
    Feed(r, frame.substr(frame.size() - 1));
    EXPECT_EQ(r.Next(0), "PAYLOAD-ABCDEFGH");
    EXPECT_EQ(r.Size(), 0u);
}

TEST(FrameReader, MergedFramesComeOutOnePerPassInOrder) {
    FrameReader r(EFrameDirection::Inbound);
    Feed(r, Inbound("first") + Inbound("second", 'x') + Inbound("third"));
    EXPECT_EQ(r.Next(0), "first");
    EXPECT_EQ(r.Next(0), "second");
    EXPECT_EQ(r.Next(0), "third");
    EXPECT_FALSE(r.Next(0));
}

TEST(FrameReader, GarbageIsCutAtTheNextMark) {
    // `held` is what must remain buffered after ten passes. A mark can be split between two
    // arrivals, which is why garbage without one still leaves a short tail.
    const struct {
        std::string bytes;
        Payloads payloads;
        std::string held;
        const char* why;
    } cases[] = {
        {"xyz" + Inbound("ok"), {"ok"}, "", "garbage before a header"},
        {"8080x" + Inbound("ok"), {"ok"}, "", "a mark at the start without a header after it"},
        {"no mark in here at all", {}, " all", "keeps only the last four bytes"},
        {"8080zzzzzzzz-" + Inbound("ok"), {"ok"}, "", "length digits that are not hex"},
        {"8080 -0000001" + Inbound("ok"), {"ok"}, "", "a negative length"},
        {"8080000040000" + Inbound("ok"), {"ok"}, "", "a length the buffer can never hold"},
        {"80800FFFFFFFF" + std::string(100, 'a'), {}, "aaaa", "a huge length sizes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FrameReader r(EFrameDirection::Inbound);
        Feed(r, c.bytes);
        EXPECT_EQ(Drain(r), c.payloads);
        EXPECT_EQ(Held(r), c.held);
    }
}

TEST(FrameReader, OnePassSkipsAStreamOfFrameStartBytes) {
    // "8080..." never makes a header of either direction, but every second byte starts a mark.
    const struct {
        EFrameDirection direction;
        std::string frame;
        const char* why;
    } cases[] = {
        {EFrameDirection::Outbound, *ServerFrame::OutboundHeader(4) + "ABCD", "a server's reader"},
        {EFrameDirection::Inbound, Inbound("ABCD"), "the client's reader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FrameReader r(c.direction, 65536);
        // 32768 repeats fill the buffer to its last byte, so the next Feed fits just when the pass
        // has made room.
        std::string garbage;
        while (garbage.size() + 2 <= 65536) garbage += "80";
        Feed(r, garbage);
        EXPECT_FALSE(r.Next(0));
        EXPECT_LE(r.Size(), ServerFrame::HeaderSize(c.direction))
            << "the whole stream is skipped in one pass, not a mark at a time";
        // The "zz" separates the kept tail from the frame; "80" bytes running straight into the
        // frame's own "8080" could be read as a mark that starts too early.
        Feed(r, "zz" + c.frame);
        EXPECT_EQ(Drain(r), Payloads{"ABCD"});
    }
}

TEST(FrameReader, ABufferStartedSmallGrowsForAWholeFrameAndShrinksWhenEmpty) {
    FrameReader r(EFrameDirection::Outbound, 70000, 2048);
    EXPECT_EQ(r.FreeSpace().size(), 2048u) << "an idle connection holds only the start";
    const std::string payload(60000, 'p');
    const std::string frame = *ServerFrame::OutboundHeader(payload.size()) + payload;
    EXPECT_EQ(r.Append({reinterpret_cast<const uint8_t*>(frame.data()), frame.size()}), frame.size());
    EXPECT_EQ(r.Next(0), payload);
    EXPECT_EQ(r.FreeSpace().size(), 2048u);
}

TEST(FrameReader, AStalledFrameIsDroppedWithWhatFollowsAfterMoreThanThreeSeconds) {
    FrameReader r(EFrameDirection::Inbound);
    const std::string frame = Inbound("0123456789");
    // These 15 of 23 bytes are the whole header and two of the ten payload bytes; "xy" makes 17,
    // still short. The wait counts from stamp 100: 103 is exactly three seconds and allowed, 104
    // is four and drops the lot.
    Feed(r, frame.substr(0, 15));
    EXPECT_FALSE(r.Next(100));  // first seen incomplete
    EXPECT_FALSE(r.Next(103));  // three seconds: still waiting
    EXPECT_EQ(r.Size(), 15u);
    Feed(r, "xy");  // bytes behind it go too
    EXPECT_FALSE(r.Next(104));
    EXPECT_EQ(r.Size(), 0u);

    // Once dropped, the next frame starts a new wait.
    Feed(r, frame);
    EXPECT_EQ(r.Next(200), "0123456789");
}

TEST(FrameReader, TakingAFrameRestartsTheStallClock) {
    FrameReader r(EFrameDirection::Inbound);
    const std::string a = Inbound("aaaa"), b = Inbound("bbbb");
    Feed(r, a.substr(0, 14));
    EXPECT_FALSE(r.Next(0));
    // 14 bytes are a header and one payload byte, so b is incomplete when a is taken at 2. A clock
    // left at 0 would drop b at 5, and one started at 2 would drop it at 8.
    Feed(r, a.substr(14) + b.substr(0, 14));
    EXPECT_EQ(r.Next(2), "aaaa");
    EXPECT_FALSE(r.Next(5));  // b first seen incomplete now, not at 0
    EXPECT_FALSE(r.Next(8));
    Feed(r, b.substr(14));
    EXPECT_EQ(r.Next(8), "bbbb");
}

TEST(FrameReader, AnEmptyFrameWaitsForTheNextByte) {
    FrameReader r(EFrameDirection::Inbound);
    Feed(r, Inbound(""));
    EXPECT_EQ(r.Size(), 13u);
    EXPECT_FALSE(r.Next(0));
    Feed(r, "8");
    // The result is an optional holding an empty string, which differs from no result. The extra
    // "8" stays as the start of the next frame.
    EXPECT_EQ(r.Next(0), "");
    EXPECT_EQ(Held(r), "8");
}

TEST(FrameReader, OutboundFramesAreCutForTheServerSide) {
    FrameReader r(EFrameDirection::Outbound);
    // "8080x" is no outbound header; the frame behind the garbage is still found.
    Feed(r, "8080x" + *ServerFrame::OutboundHeader(4) + "ABCD" + *ServerFrame::OutboundHeader(2) + "EF");
    EXPECT_EQ(Drain(r), (Payloads{"ABCD", "EF"}));
}

TEST(FrameReader, TakesNoMoreThanItsCapacity) {
    FrameReader r(EFrameDirection::Inbound, 32);
    const std::string bytes(40, 'q');
    EXPECT_EQ(r.Append({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 32u);
    EXPECT_TRUE(r.FreeSpace().empty());
    EXPECT_FALSE(r.Next(0));
    EXPECT_EQ(r.Size(), 4u);  // garbage: room again for what comes next
}
