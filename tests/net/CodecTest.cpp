// The frame codec: Base64, gzip with its inflate cap, AES under the configured key, the two header
// layouts and both payload codecs, checked against payloads made by the shell tools alone; and the
// reused streams, which must code exactly as fresh ones, also after a damaged frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/AESHelper.h"
#include "net/Base64.h"
#include "net/BinarySerializer.h"
#include "net/FrameCodec.h"
#include "net/GZipUtil.h"
#include "net/ServerFrame.h"
#include "support/TestApp.h"

namespace {

// Sixteen characters, the key length of AES-128. The golden payloads further down were encrypted
// under these exact bytes, so a changed key means making those payloads again.
constexpr const char* kKey = "TestKey-16-bytes";

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// The same seed gives the same text on every platform, since the standard fixes the output of
// mt19937. Letters and digits need no escaping inside JSON. With 62 symbols a character carries
// just under 6 of its 8 bits, so gzip shrinks such text only to about three quarters, which lets
// the tests below steer payload sizes.
std::string RandomText(size_t n, unsigned seed) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 rng(seed);
    std::string s(n, ' ');
    for (auto& c : s) c = alphabet[rng() % 62];
    return s;
}

// Whether any logged line holds the text (of that type, when given).
bool Logged(const engine::CapturingLogSink& log, std::string_view part,
            std::optional<engine::LogType> type = std::nullopt) {
    for (const auto& line : log.Lines()) {
        // Both conditions must hold for one and the same line. Without a type, a line of whatever
        // type counts.
        if ((!type || line.type == *type) && line.text.find(part) != std::string::npos) return true;
    }
    return false;
}

// Clears the key table around a test that sets keys.
struct KeyTableScope {
    // The keys sit in static state shared by the whole test program. Clearing on both sides keeps
    // an earlier test's keys out and leaves none behind, also when an ASSERT returns early.
    KeyTableScope() { AESHelper::ClearKeys(); }
    ~KeyTableScope() { AESHelper::ClearKeys(); }
};

}  // namespace

TEST(Base64, EncodesTheRfcVectorsAndDecodesThemBack) {
    using namespace std::string_literals;
    // The lengths cover each remainder modulo 3, so no, one and two padding characters. The last
    // case needs the s suffix, because a plain literal would end at its zero byte. Its bits ff fe
    // 00 split into 63, 63, 56 and 0, which gives "//4A" and so covers the slash and a zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x00"s, "//4A"},
    };
    for (const auto& [plain, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(net::Base64Encode(plain), text);
        const auto back = net::Base64Decode(text);
        // Stops here when nothing was decoded, since the next line dereferences the result.
        ASSERT_TRUE(back);
        EXPECT_EQ(Text(*back), plain);
    }
}

TEST(Base64, RefusesWhatIsNotStrictBase64) {
    // In "Zh==" the h is 33, or 100001 in bits. Its top two bits finish the letter f and the lower
    // four are left over and must be zero; "Zg==" with g as 32 is the one accepted spelling.
    // "Zm9-" and "Zm 9" have a good length, so only the alphabet check can refuse them.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"Zg=", "length not a multiple of 4"},
        {"Zg==Zg==", "padding before the end"},
        {"Z===", "three padding characters"},
        {"Zh==", "padding bits not zero"},
        {"Zm9v\n", "line break"},
        {"Zm9-", "URL alphabet"},
        {"Zm 9", "space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(net::Base64Decode(c.text));
    }
}

TEST(GZipUtil, EmptyStaysEmptyAndBadInputInflatesToNothing) {
    EXPECT_TRUE(GZipUtil::Compress({}).empty());
    EXPECT_TRUE(GZipUtil::Decompress({}).empty());
    const auto zipped = GZipUtil::Compress(Bytes("hello hello hello"));
    // A gzip member has at least a 10-byte header and an 8-byte trailer. The check also guards the
    // fixed indexes 0, 1 and 12 used below.
    ASSERT_GE(zipped.size(), 18u);
    EXPECT_EQ(zipped[0], 0x1f);
    EXPECT_EQ(zipped[1], 0x8b);
    EXPECT_EQ(Text(GZipUtil::Decompress(zipped)), "hello hello hello");

    auto truncated = zipped;
    // The trailer is four bytes of checksum followed by four bytes of length, so this removes just
    // the length and leaves all the compressed data in place.
    truncated.resize(zipped.size() - 4);
    auto corrupt = zipped;
    // Byte 12 lies behind the ten fixed header bytes. The header still reads as gzip, and the
    // refusal has to come from the data or its checksum.
    corrupt[12] ^= 0x55;
    const struct {
        std::vector<uint8_t> data;
        const char* why;
    } cases[] = {
        {Bytes("not gzip at all"), "no gzip header"},
        {truncated, "trailer cut off"},
        {corrupt, "damaged deflate data or checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(GZipUtil::Decompress(c.data).empty());
    }
    EXPECT_FALSE(BinarySerializer::Deserialize(Bytes("not gzip at all")));
    EXPECT_FALSE(BinarySerializer::Deserialize({}));
}

TEST(GZipUtil, ConcatenatedMembersInflateAsOneStream) {
    auto both = GZipUtil::Compress(Bytes("first,"));
    const auto second = GZipUtil::Compress(Bytes("second"));
    // The gzip format allows members back to back. An inflater that stopped at the end of the
    // first one would give "first," alone.
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(Text(GZipUtil::Decompress(both)), "first,second");
}

TEST(GZipUtil, InflatingBeyondTheCapFails) {
    const std::vector<uint8_t> thousand(1000, 'a');
    const auto zipped = GZipUtil::Compress(thousand);
    // The cap is inclusive: 1000 bytes pass under a cap of 1000. Under 999 the result is empty,
    // not the first 999 bytes.
    EXPECT_EQ(GZipUtil::Decompress(zipped, 1000).size(), 1000u);
    EXPECT_TRUE(GZipUtil::Decompress(zipped, 999).empty());

    // A bomb: a few kilobytes that would inflate past the default cap.
    const std::vector<uint8_t> zeros(GZipUtil::maxInflatedBytes + 1, 0);
    const auto bomb = GZipUtil::Compress(zeros);
    // Proves that the input itself is small, so that the refusal below comes from the inflated
    // size, which is one byte over the cap.
    ASSERT_LT(bomb.size(), 64u * 1024);
    EXPECT_TRUE(GZipUtil::Decompress(bomb).empty());
    EXPECT_FALSE(BinarySerializer::Deserialize(bomb));
}

TEST(AESHelper, KeyNumberApiRoundTripsAndFailsQuietlyOnBadInput) {
    KeyTableScope keys;
    engine::ScopedLogSink scope(std::make_shared<engine::CapturingLogSink>());
    AESHelper::SetKey(0, kKey);
    AESHelper::SetKey(1, "AnotherKey-16-by");

    // The empty view selects the text overload. Empty input counts as a failure in both directions
    // and does not become an encrypted empty text.
    EXPECT_FALSE(AESHelper::AesEncrypt(0, std::string_view()));
    EXPECT_FALSE(AESHelper::AesDecrypt(0, std::string_view()));
    const auto cipher = AESHelper::AesEncrypt(0, std::string_view("服务器连接成功"));
    ASSERT_TRUE(cipher);
    // The cipher comes back as Base64 text, hence the multiple of four.
    EXPECT_EQ(cipher->size() % 4, 0u);
    EXPECT_EQ(AESHelper::AesDecrypt(0, std::string_view(*cipher)), "服务器连接成功");

    // Text decryption gives "" on failure, byte decryption gives nothing.
    EXPECT_EQ(AESHelper::AesDecrypt(1, std::string_view(*cipher)), "");
    EXPECT_EQ(AESHelper::AesDecrypt(0, std::string_view("not base64!")), "");
    EXPECT_EQ(AESHelper::AesDecrypt(0, std::string_view("Zm9v")), "");  // 3 bytes: not whole blocks
    // The byte overload also takes the Base64 text, here as bytes, and not the raw cipher. The
    // temporary vector lives to the end of the full expression, so the span stays valid during the
    // call.
    EXPECT_FALSE(AESHelper::AesDecrypt(1, std::span<const uint8_t>(Bytes(*cipher))));
    EXPECT_EQ(Text(*AESHelper::AesDecrypt(0, std::span<const uint8_t>(Bytes(*cipher)))), "服务器连接成功");
}

TEST(AESHelper, AnUnsetKeyIsLoggedWithoutEncrypting) {
    KeyTableScope keys;
    auto log = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink scope(log);
    // One character short of the key length, so SetKey leaves slot 0 unset. Encrypting then fails
    // just as with slot 3, which was never given a key.
    AESHelper::SetKey(0, "only-15-chars!!");
    EXPECT_FALSE(AESHelper::Key(0));
    EXPECT_FALSE(AESHelper::AesEncrypt(0, std::string_view("x")));
    EXPECT_FALSE(AESHelper::AesEncrypt(3, std::string_view("x")));
    EXPECT_TRUE(Logged(*log, "AesEncrypt error : ", engine::LogType::Error));
    // A refused key must not show up in the log either.
    EXPECT_FALSE(Logged(*log, "only-15-chars!!"));
}

TEST(AESHelper, TheServerKeyComesFromTheBuildSettings) {
    KeyTableScope keys;
    {
        // The inner block ends this app before the loop below builds its own ones.
        testsupport::TestApp app;  // the repository's data folder
        ASSERT_TRUE(AESHelper::LoadKeys());
        const auto key = AESHelper::Key(0);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->size(), AESHelper::keyLength);
        const auto settings = app.Runtime().Data().ReadFile("BuildSettings.json");
        ASSERT_TRUE(settings);
        // Searches the raw file text with exactly one space after the colon. Reformatting the
        // settings file would fail this line even though the key still loads.
        EXPECT_NE(settings->find("\"serverKey\": \"" + *key + "\""), std::string::npos);
        EXPECT_FALSE(Logged(app.LogCapture(), *key));
    }
    // The number has sixteen digits, so its length would fit and only its type is wrong. The last
    // case lacks the closing brace.
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {R"({"serverKey": "SecretValue-17-by"})", "17 characters"},
        {R"({"serverKey": 1234567890123456})", "not a text"},
        {R"({"gameSrvPort": 8714})", "no key"},
        {R"({"serverKey": "SecretValue-17-by")", "not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir data;
        testsupport::WriteFile(data / "BuildSettings.json", c.file);
        testsupport::TestApp app({.dataFolder = data.Path()});
        // Set after the app is built and before loading. Without it slot 0 would be empty anyway,
        // and the check that a failed load clears the key would prove nothing.
        AESHelper::SetKey(0, kKey);
        EXPECT_FALSE(AESHelper::LoadKeys());
        EXPECT_FALSE(AESHelper::Key(0));  // an earlier key does not linger
        EXPECT_TRUE(Logged(app.LogCapture(), "serverKey", engine::LogType::Error));
        // Looks for only the start of the value, so an excerpt quoted in an error message would be
        // found too.
        EXPECT_FALSE(Logged(app.LogCapture(), "SecretValue"));
    }
}

TEST(ServerFrame, HeadersCarryTheLengthInHexOfTheirDirection) {
    // An outbound header is the five characters 80800 and four hex digits; an inbound one is 8080,
    // a spare byte and eight hex digits. So 44, hex 2C, gives 80800002C and 808000000002C. 65536
    // needs a fifth digit and has no outbound header. The inbound limit 3FFF3 is 262131, which
    // with the 13 header bytes makes 262144. A nullptr means the length must be refused.
    const struct {
        size_t length;
        const char* outbound;
        const char* inbound;
    } cases[] = {
        {1, "808000001", "8080000000001"},
        {10, "80800000A", "808000000000A"},
        {44, "80800002C", "808000000002C"},
        {65535, "80800FFFF", "808000000FFFF"},
        {65536, nullptr, "8080000010000"},
        {ServerFrame::maxInboundPayload, nullptr, "808000003FFF3"},
        {ServerFrame::maxInboundPayload + 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto out = ServerFrame::OutboundHeader(c.length);
        const auto in = ServerFrame::InboundHeader(c.length);
        EXPECT_EQ(out.has_value(), c.outbound != nullptr);
        EXPECT_EQ(in.has_value(), c.inbound != nullptr);
        // Both sides are tested, so that a mismatch already reported above does not lead to
        // dereferencing an empty result.
        if (out && c.outbound) {
            EXPECT_EQ(*out, c.outbound);
            EXPECT_EQ(ServerFrame::ParseLength(EFrameDirection::Outbound, *out), c.length);
        }
        if (in && c.inbound) {
            EXPECT_EQ(*in, c.inbound);
            EXPECT_EQ(ServerFrame::ParseLength(EFrameDirection::Inbound, *in), c.length);
        }
    }
}

TEST(ServerFrame, ParsesInboundLengthsAndRefusesBadOnes) {
    // The literal with \xff is split because the hex digits behind it would otherwise be read as
    // part of the escape. The sign and space cases matter because the standard number parsers such
    // as strtoul accept both before the digits, while a header must hold eight plain hex digits.
    // 40000 is 262144, thirteen more than the largest payload.
    const struct {
        const char* header;
        std::optional<size_t> length;
        const char* why;
    } cases[] = {
        {"808000000002C", 44, "spare byte '0'"},
        {"8080x0000002C", 44, "the spare byte is not read"},
        {"8080\xff"
         "0000002c",
         44, "lower-case digits, any spare byte"},
        {"808000003FFF3", ServerFrame::maxInboundPayload, "the largest that fits the buffer"},
        {"8080000040000", std::nullopt, "larger than the receive buffer"},
        {"8080000000G2C", std::nullopt, "not a hex digit"},
        {"80800-000002C", std::nullopt, "a sign"},
        {"80800 000002C", std::nullopt, "a space"},
        {"8081000000002C", std::nullopt, "wrong mark"},
        {"808000000002", std::nullopt, "header cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ServerFrame::ParseLength(EFrameDirection::Inbound, c.header), c.length);
    }
    EXPECT_EQ(ServerFrame::ParseLength(EFrameDirection::Outbound, "80800ffff"), 65535u);
    // Outbound, the fifth character belongs to the mark, so a 1 there is refused. Inbound, the
    // same position is the spare byte and would be ignored.
    EXPECT_FALSE(ServerFrame::ParseLength(EFrameDirection::Outbound, "80801FFFF"));
}

TEST(ServerFrame, BothDirectionsRoundTripAndDoNotDecodeAsEachOther) {
    const std::string messages[] = {
        R"({"func":"Heartbeat"})",
        R"({"func":"Login","product":"Chipfall","mobile":"","language":"cn","nickname":"鼓手"})",
        R"({"func":"Big","data":")" + RandomText(20000, 7) + R"("})",
    };
    for (const auto& json : messages) {
        SCOPED_TRACE(json.substr(0, 40));
        const auto out = ServerFrame::EncodeOutbound(kKey, json);
        ASSERT_TRUE(out);
        // ParseLength is given the whole frame and reads only the header at its front.
        const auto outLength = ServerFrame::ParseLength(EFrameDirection::Outbound, *out);
        ASSERT_TRUE(outLength);
        const std::string outPayload = out->substr(ServerFrame::outboundHeaderSize);
        EXPECT_EQ(*outLength, outPayload.size());
        EXPECT_EQ(outPayload.size() % 4, 0u);
        EXPECT_EQ(ServerFrame::DecodeOutboundPayload(kKey, outPayload), json);

        const auto in = ServerFrame::EncodeInbound(kKey, json, 'x');
        ASSERT_TRUE(in);
        // The third argument of EncodeInbound lands in the spare byte, right behind the mark.
        EXPECT_EQ(in->substr(0, 5), "8080x");
        const std::string inPayload = in->substr(ServerFrame::inboundHeaderSize);
        EXPECT_EQ(ServerFrame::ParseLength(EFrameDirection::Inbound, *in), inPayload.size());
        EXPECT_EQ(ServerFrame::DecodeInboundPayload(kKey, inPayload), json);

        // One Base64 layer more or less: neither decoder takes the other's payload.
        EXPECT_FALSE(ServerFrame::DecodeInboundPayload(kKey, outPayload));
        EXPECT_FALSE(ServerFrame::DecodeOutboundPayload(kKey, inPayload));
        // This key also has sixteen characters, so the failure comes from decrypting and not from
        // the key's length.
        EXPECT_FALSE(ServerFrame::DecodeInboundPayload("WrongKey-16-byte", inPayload));
    }
}

TEST(ServerFrame, BadInboundPayloadsDecodeToNothing) {
    // Encrypts whatever it is given without compressing it, so a payload can be sound on the
    // outside and bad at a later stage.
    const auto encrypt = [](const std::vector<uint8_t>& plain) {
        return net::Base64Encode(*AESHelper::Encrypt(kKey, plain));
    };
    // The cases fail at successive stages of decoding. Twelve bytes are less than one 16-byte
    // block, while 32 bytes are two whole blocks and get as far as the padding.
    const struct {
        std::string payload;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"####", "not Base64"},
        {net::Base64Encode(std::string_view("twelve bytes")), "not whole AES blocks"},
        {net::Base64Encode(std::string(32, 'a')), "blocks that do not decrypt (bad padding)"},
        {encrypt(Bytes("plain text, no gzip")), "decrypts, but is not gzip"},
        {encrypt(GZipUtil::Compress(std::vector<uint8_t>(GZipUtil::maxInflatedBytes + 1, ' '))),
         "a gzip bomb under valid encryption"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ServerFrame::DecodePayload(EFrameDirection::Inbound, kKey, c.payload));
        // The last two payloads are wrapped the inbound way. Outbound they fail earlier, because
        // what comes out of the decryption is not Base64.
        EXPECT_FALSE(ServerFrame::DecodePayload(EFrameDirection::Outbound, kKey, c.payload));
    }
}

TEST(ServerFrame, AnOutboundPayloadOfMoreThan65535BytesIsDroppedSilently) {
    auto log = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink scope(log);
    // Random letters barely compress: 48,000 of them give a payload of about 64 KB, 50,000 more.
    const std::string fits = R"({"func":"SendEvent","data":")" + RandomText(48000, 1) + R"("})";
    const std::string tooLong = R"({"func":"SendEvent","data":")" + RandomText(50000, 2) + R"("})";
    // Encoding the payload alone applies no size limit, which is why the long one can be measured
    // here. The limit takes effect in EncodeOutbound, where the header has to hold the length.
    const auto fitsPayload = ServerFrame::EncodeOutboundPayload(kKey, fits);
    const auto longPayload = ServerFrame::EncodeOutboundPayload(kKey, tooLong);
    ASSERT_TRUE(fitsPayload && longPayload);
    ASSERT_LE(fitsPayload->size(), ServerFrame::maxOutboundPayload);
    ASSERT_GT(longPayload->size(), ServerFrame::maxOutboundPayload);
    EXPECT_TRUE(ServerFrame::EncodeOutbound(kKey, fits));
    EXPECT_FALSE(ServerFrame::EncodeOutbound(kKey, tooLong));
    // Has to stay ahead of the call with the empty key, which does log.
    EXPECT_TRUE(log->Lines().empty());

    // A missing key is an encryption failure: logged, never sent.
    EXPECT_FALSE(ServerFrame::EncodeOutbound("", R"({"func":"Heartbeat"})"));
    EXPECT_TRUE(Logged(*log, "AesEncrypt error : ", engine::LogType::Error));
}

// Made by tests/net/make_golden_frames.sh with gzip -n, base64 and openssl enc, under kKey.
TEST(ServerFrameGolden, PayloadsMadeByTheShellToolsDecode) {
    // Round trips cannot notice a mistake that encoder and decoder share; bytes made by other
    // tools can. They are only decoded, not compared with our own output, because deflate allows
    // several encodings of the same text.
    const struct {
        const char* json;
        const char* outbound;
        const char* inbound;
    } cases[] = {
        {R"({"func":"Heartbeat"})",
         "eVTs1V8Lq6VfP5+N7SBXRO7iC+ib0mVt6haAulw5QK/a2I+66lIaVzO/g43A+lI+hnLd1FrEYYrRFjRCSpBUvg==",
         "l1tweSqH/UnAHpz/riGSLanxs3I+L1imSuZpqh/t9blylNqj7IcOK5dN6q3uKaKz"},
        {R"({"func":"Broadcast","type":"RightTips","title":"通知","message":"服务器维护"})",
         "eVTs1V8Lq6VfP5+N7SBXRAnpM0kOl04yuCKxRIIDyQMEoWsNcjVr4LN5WkzawyOuSf3F2NRK/OT2MPQaw1yCsJ3azDQv/"
         "pypWfRrZs5/"
         "oIXj1VqKx4/9Ih06fZE07NZ2xGZc8Y9aO6O/ZbhoR97HAWboilUJq7YUEkh3+ZPehR4PC1z9ANj8jo4MXgGJCTxC",
         "l1tweSqH/UnAHpz/riGSLYhqttyGqjXk9ck2QB+RdQqITglVXrYLNNgWh0u5Vr0EsMUPIGE99hiP9N/"
         "lukIfPScB+iMHLACUehLuvDTdmqjXBNFjGVR7gvSuSXqYIVCEjaol42mdJFNN5cKSKK4kxw=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ServerFrame::DecodeOutboundPayload(kKey, c.outbound), c.json);
        EXPECT_EQ(ServerFrame::DecodeInboundPayload(kKey, c.inbound), c.json);
    }
    // The heartbeat's payload is 88 bytes, so its header is 808000058 (not the 44 bytes of 80800002C).
    EXPECT_EQ(ServerFrame::EncodeOutbound(kKey, R"({"func":"Heartbeat"})")->substr(0, 9), "808000058");
}

TEST(ServerFrameGolden, PayloadsWeMakeDecodeWithTheShellTools) {
    // The chain gives a non-zero status as soon as one tool is missing, and the test is then
    // skipped instead of failing.
    if (std::system(
            "command -v openssl >/dev/null && command -v gzip >/dev/null && command -v base64 >/dev/null") !=
        0) {
        GTEST_SKIP() << "openssl, gzip or base64 is not installed";
    }
    // The -K option of openssl takes the key as hex digits: T, which is 0x54, becomes "54".
    std::string hex;
    for (unsigned char ch : std::string(kKey)) {
        // Room for two digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", ch);
        hex += two;
    }
    // Returns what the command writes to its standard output, read in pieces of up to 4096 bytes.
    // A pipe that cannot be opened gives an empty text, which then fails the comparison with the
    // JSON.
    const auto runTool = [](const std::string& command) {
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        ::pclose(pipe);
        return out;
    };
    testsupport::TempDir dir;
    const std::string file = (dir / "payload.txt").string();
    // ECB takes no initialisation vector, so the key alone is enough. With -base64 openssl removes
    // the outer Base64 layer itself, and -A tells it that the text is one long line.
    const std::string decrypt = "openssl enc -d -aes-128-ecb -K " + hex + " -base64 -A -in '" + file + "'";
    for (const std::string& json : {std::string(R"({"func":"Heartbeat"})"),
                                    std::string(R"({"func":"GetSongStory","title":"夜曲","songID":12})"),
                                    R"({"func":"Big","data":")" + RandomText(30000, 3) + R"("})"}) {
        SCOPED_TRACE(json.substr(0, 40));
        testsupport::WriteFile(file, ServerFrame::EncodeOutboundPayload(kKey, json).value());
        // An outbound payload has a second Base64 layer inside the encryption, which base64 -d
        // removes. The inbound one below goes straight from openssl to gzip.
        EXPECT_EQ(runTool(decrypt + " | base64 -d | gzip -dc"), json);
        testsupport::WriteFile(file, ServerFrame::EncodeInboundPayload(kKey, json).value());
        EXPECT_EQ(runTool(decrypt + " | gzip -dc"), json);
    }
}

namespace {

// A payload of that direction around gzip bytes of our choice, damaged ones included.
std::string WrapZipped(EFrameDirection d, const std::vector<uint8_t>& zipped) {
    // Only the outbound direction encodes the gzip bytes before encrypting. Damage inside them
    // survives both outer layers unchanged, so decoding fails at the inflating step and not
    // before.
    const auto inner = d == EFrameDirection::Outbound ? Bytes(net::Base64Encode(zipped)) : zipped;
    return net::Base64Encode(*AESHelper::Encrypt(kKey, inner));
}

}  // namespace

TEST(FrameCodec, AReusedCodecWritesTheBytesOfAFreshOneInBothDirections) {
    // The long one first, so that the short ones follow a stream with a full window behind it.
    const std::string messages[] = {
        R"({"func":"Big","data":")" + RandomText(30000, 5) + R"("})",
        R"({"func":"Heartbeat"})",
        R"({"func":"Login","product":"Chipfall","mobile":"","language":"cn","nickname":"鼓手"})",
        R"({"func":"Pad","data":")" + std::string(5000, 'x') + R"("})",
        R"({"func":"Heartbeat"})",
    };
    // One codec serves both directions of all five messages, so its deflate stream is used ten
    // times in a row.
    FrameCodec reused;
    for (const auto& json : messages) {
        SCOPED_TRACE(json.substr(0, 40));
        const auto out = reused.EncodeOutbound(kKey, json);
        const auto in = reused.EncodeInbound(kKey, json, 'x');
        ASSERT_TRUE(out && in);
        // If the window of an earlier message survived, the stream could point back into text the
        // receiver does not have, and the bytes would differ from those of a fresh codec.
        EXPECT_EQ(out, FrameCodec().EncodeOutbound(kKey, json)) << "byte for byte what a fresh stream makes";
        EXPECT_EQ(in, FrameCodec().EncodeInbound(kKey, json, 'x'));
        EXPECT_EQ(FrameCodec().DecodeOutboundPayload(kKey, out->substr(ServerFrame::outboundHeaderSize)),
                  json);
        EXPECT_EQ(FrameCodec().DecodeInboundPayload(kKey, in->substr(ServerFrame::inboundHeaderSize)), json);
        EXPECT_EQ(Text(GZipUtil::Decompress(GZipDeflater().Compress(Bytes(json)))), json);
    }
}

TEST(FrameCodec, AReusedCodecReadsFreshFramesAfterDamagedOnes) {
    const std::string small = R"({"func":"Login","UUID":"device-a","nickname":"鼓手"})";
    const std::string big = R"({"func":"Big","data":")" + RandomText(20000, 9) + R"("})";
    const auto zipped = GZipUtil::Compress(Bytes(big));
    // Keeps the gzip header and the first half of the data, so the inflater starts well and runs
    // out of input midway.
    const std::vector<uint8_t> cut(zipped.begin(), zipped.begin() + static_cast<long>(zipped.size() / 2));
    auto damaged = zipped;
    // The 20,000 random characters leave some 15,000 compressed bytes, so these 40 lie well inside
    // the deflate data and the header stays whole.
    for (size_t i = 100; i < 140; ++i) damaged[i] ^= 0xA5;
    // One MiB, handed to DecodePayload as its limit. The bomb holds four MiB of zeros, while both
    // good messages stay far below it.
    const size_t cap = 1 << 20;
    const auto bomb = GZipUtil::Compress(std::vector<uint8_t>(4 * cap, 0));
    for (const auto d : {EFrameDirection::Outbound, EFrameDirection::Inbound}) {
        // Encodes on a codec of its own, so the reused one below does nothing but decode.
        const auto fresh = [d](const std::string& json) {
            FrameCodec codec;
            return d == EFrameDirection::Outbound ? codec.EncodeOutboundPayload(kKey, json).value()
                                                  : codec.EncodeInboundPayload(kKey, json).value();
        };
        // The order is the test: each bad payload is followed by a good one on the same codec.
        // Reordering the cases would lose the step from a broken stream to a fresh frame.
        const struct {
            std::string payload;
            std::optional<std::string> json;
            const char* why;
        } cases[] = {
            {WrapZipped(d, cut), std::nullopt, "a stream cut in the middle"},
            {fresh(small), small, "after the cut one"},
            {WrapZipped(d, damaged), std::nullopt, "damaged deflate data"},
            {fresh(big), big, "after the damaged one"},
            {WrapZipped(d, bomb), std::nullopt, "stopped at the cap in the middle of the stream"},
            {fresh(small), small, "after the capped one"},
            {"####", std::nullopt, "not Base64, nothing inflated"},
            {fresh(big), big, "after the one that never reached the stream"},
        };
        FrameCodec reused;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d == EFrameDirection::Outbound ? "outbound: " : "inbound: ") + c.why);
            EXPECT_EQ(reused.DecodePayload(d, kKey, c.payload, cap), c.json);
            if (c.json) {
                EXPECT_EQ(reused.LastInflated(), c.json->size());
                // The flag describes the last payload only, so it must be down again after the one
                // stopped at the cap.
                EXPECT_FALSE(reused.LastReachedCap());
            }
        }
    }
    FrameCodec codec;
    EXPECT_FALSE(
        codec.DecodePayload(EFrameDirection::Inbound, kKey, WrapZipped(EFrameDirection::Inbound, bomb), cap));
    EXPECT_TRUE(codec.LastReachedCap());
    // The one extra byte, 1,048,577 in all, is enough to show that the data exceeds the cap,
    // without inflating the other three MiB.
    EXPECT_EQ(codec.LastInflated(), cap + 1) << "inflating stops one byte past the cap";
    // Runs on the codec that has just hit the cap. Both figures are still set from that payload,
    // so the checks below show that they are reset even when decoding fails at the Base64 step.
    EXPECT_FALSE(codec.DecodePayload(EFrameDirection::Inbound, kKey, "####", cap));
    EXPECT_EQ(codec.LastInflated(), 0u) << "a payload that never reached the stream inflated nothing";
    EXPECT_FALSE(codec.LastReachedCap());
}

TEST(FrameCodec, EveryThreadCodesOnStreamsOfItsOwn) {
    constexpr int threads = 4;
    constexpr int messages = 100;
    std::latch allThere(threads);
    // Sized in advance, so each thread writes an element of its own and needs no lock. The
    // addresses are only compared later, never followed.
    std::vector<const FrameCodec*> codecs(threads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // workers run.
        workers.emplace_back([&, t] {
            codecs[static_cast<size_t>(t)] = &FrameCodec::ForThisThread();
            // If one thread could finish before another took its codec, the freed address might be
            // used again and two codecs would look like one.
            allThere.arrive_and_wait();  // every codec taken while every thread still runs
            for (int i = 0; i < messages; ++i) {
                // The seeds differ for every thread and message, since i stays below 1000, and the
                // lengths run from 200 to 3863 random characters. Bytes mixed up between threads
                // would therefore not decode to the expected text.
                const std::string json =
                    R"({"func":"SendEvent","thread":)" + std::to_string(t) + R"(,"data":")" +
                    RandomText(200 + static_cast<size_t>(i) * 37, static_cast<unsigned>(t * 1000 + i)) +
                    R"("})";
                const auto frame = ServerFrame::EncodeOutbound(kKey, json);
                if (!frame || ServerFrame::DecodeOutboundPayload(
                                  kKey, frame->substr(ServerFrame::outboundHeaderSize)) != json) {
                    // Failures are counted atomically here and checked once after the threads have
                    // ended.
                    ++wrong;
                }
            }
        });
    }
    // Joining comes before the reads below: it makes the workers' writes to codecs visible to this
    // thread.
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    // Sorting brings equal addresses side by side, so finding no equal neighbours means that all
    // four differ.
    std::sort(codecs.begin(), codecs.end());
    EXPECT_EQ(std::adjacent_find(codecs.begin(), codecs.end()), codecs.end())
        << "no two threads share a codec";
}
