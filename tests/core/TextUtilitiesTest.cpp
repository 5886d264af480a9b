// Text and file reading: encoding detection, conversion to valid UTF-8, whole-file reads, and the
// small helpers (MD5 text, base-36 names, colours from hexadecimal text).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AppConst.h"
#include "core/Common.h"
#include "support/TestApp.h"

namespace {

// Takes a view with its own length, so NUL bytes inside a std::string reach the code under test; a
// plain character pointer would end at the first one.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(TextUtilEncoding, DetectsUtf8AndMarks) {
    struct Case {
        std::string bytes;
        // Checked apart from the type, because the two can disagree: with a UTF-8 mark and a stray
        // 0x80 behind it, the bytes are not valid UTF-8 but the type is still UTF8.
        bool utf8;
        TextEncoding type;
        const char* why;
    };
    // The rows show the order of decisions. A mark settles the type first, then the UTF-8 test
    // does, and Shift_JIS is what remains. For example, C3 announces one continuation byte in the
    // range 80 to BF; 41 is none, so without a mark the result is ShiftJIS.
    const Case cases[] = {
        {"", true, TextEncoding::UTF8, "empty data counts as UTF-8"},
        {"abc", true, TextEncoding::UTF8, "ASCII"},
        {"\xC3\xA9\xE6\x97\xA5", true, TextEncoding::UTF8, "two- and three-byte sequences"},
        {"\xFC\x80\x80\x80\x80\x80", true, TextEncoding::UTF8, "six-byte forms pass the test"},
        {"\xC3\x41", false, TextEncoding::ShiftJIS, "a lead byte without its continuation"},
        {"\x80", false, TextEncoding::ShiftJIS, "a continuation byte with no lead"},
        {"\xFF\xFE\x41\x00", false, TextEncoding::UTF16LE, "little-endian mark"},
        {"\xFE\xFF\x00\x41", false, TextEncoding::UTF16BE, "big-endian mark"},
        {"\xEF\xBB\xBF\x80", false, TextEncoding::UTF8, "a UTF-8 mark wins over a stray byte"},
        {"\x93\xFA\x96\x7B", false, TextEncoding::ShiftJIS, "no mark and not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto bytes = Bytes(c.bytes);
        EXPECT_EQ(AppConst::IsUTF8Bytes(bytes), c.utf8);
        EXPECT_EQ(AppConst::GetType(bytes), c.type);
    }
}

TEST(TextUtilEncoding, ConvertsEveryEncodingToValidUtf8) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        // A std::string rather than a pointer, so the comparison sees past the NUL in the row that
        // expects one.
        std::string text;
        const char* why;
    };
    // Literals are split after a hexadecimal escape where a digit or a letter from a to f follows,
    // since the escape would swallow it; the s suffix keeps the NULs. In UTF-16LE the bytes E5 65
    // are U+65E5, and big-endian text has them the other way round. A malformed UTF-8 form gives
    // one U+FFFD as a whole: ED A0 80, three bytes that encode U+D800, become a single one. In
    // Shift_JIS and UTF-16 the decoder steps over only the bad byte or unit, so the A behind it
    // survives.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "abc",
         "abc", "the UTF-8 mark is dropped"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "日本", "UTF-8 without a mark"},
        {"\xFF\xFE"
         "a\0b\0c\0\xE5\x65"s,
         "abc日", "UTF-16LE with its mark"},
        {"\xFE\xFF"
         "\0a\0b\0c\x65\xE5"s,
         "abc日", "UTF-16BE with its mark"},
        {"\x93\xFA\x96\x7B", "日本", "Shift_JIS"},
        {"\x87\x40", "①", "a character only the Windows variant of Shift_JIS has"},
        {"abc\0\0\0"s, "abc", "trailing NULs are cut"},
        {"\0\0abc"s, "abc", "leading NULs are cut"},
        {"\xEF\xBB\xBF"
         "a\0b\0\0"s,
         "a\0b"s, "an embedded NUL does not end a marked text"},
        {"\xFF\xFE"
         "a\0\0\0\0\0"s,
         "a", "UTF-16 padding is cut"},
        {"\0\0"s, "", "only NULs give the empty text"},
        {"a\xED\xA0\x80"
         "b",
         "a\uFFFD"
         "b",
         "a surrogate becomes U+FFFD"},
        {"\xC0\xAF", "\uFFFD", "an overlong form becomes U+FFFD"},
        {"\xF8\x88\x80\x80\x80", "\uFFFD", "a five-byte form becomes U+FFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD", "beyond U+10FFFF becomes U+FFFD"},
        {"\xEF\xBB\xBF\x80"
         "A",
         "\uFFFD"
         "A",
         "a stray byte in a marked UTF-8 text"},
        {"\x93\xFA\x80"
         "A",
         "日\uFFFD"
         "A",
         "a byte Shift_JIS lacks is skipped alone"},
        {"A\x93", "A\uFFFD", "Shift_JIS cut off inside a character"},
        {"\xFF\xFE\x00\xD8"
         "A\0"s,
         "\uFFFD"
         "A",
         "a lone UTF-16 surrogate keeps the units aligned"},
        {"\xFF\xFE"
         "A\0B"s,
         "A\uFFFD", "an odd UTF-16 length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(AppConst::ConvertToUTF8(Bytes(c.bytes)), c.text);
    }
}

TEST(TextUtilEncoding, RaisesOnUndecodableData) {
    struct Case {
        std::string bytes;
        const char* message;  // nullptr: any text
        const char* why;
    };
    // Data that ends inside a sequence raises, whereas a wrong byte in the middle makes the text
    // Shift_JIS: compare "ab" and C3 here with C3 41 in the detection test. Two bytes of a mark
    // are such an unfinished sequence too.
    const Case cases[] = {
        {"", nullptr, "empty data"},
        {"ab\xC3", "非预期的byte格式", "ends in the first byte of a two-byte sequence"},
        {"\xEF\xBB", "非预期的byte格式", "half a UTF-8 mark"},
        {"\xFF", nullptr, "one byte where the mark test needs two"},
        {"\xFE", nullptr, "one byte where the mark test needs two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            AppConst::ConvertToUTF8(Bytes(c.bytes));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const TextDecodeError& e) {
            if (c.message) {
                // Compares the characters; a plain comparison of the two pointers would say
                // nothing about the text.
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

TEST(TextUtilFiles, LoadsTextAndBytesOfRealFiles) {
    using namespace std::string_literals;
    testsupport::TempDir dir;
    // A mark, then two bytes per character: E5 65 and 2C 67 are U+65E5 and U+672C in little-endian
    // order, the two characters expected after "#TITLE ".
    testsupport::WriteFile(dir / "utf16.dtx", "\xFF\xFE#\0T\0I\0T\0L\0E\0 \0\xE5\x65\x2C\x67"s);
    EXPECT_EQ(Common::LoadTextFile(dir / "utf16.dtx"), "#TITLE 日本");

    std::string all;
    // Every byte value, three times over, makes 768 bytes. A read that stopped at a NUL or
    // translated line ends would not give them back unchanged.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    all = all + all + all;
    testsupport::WriteFile(dir / "all.bin", all);
    const auto bytes = Common::ReadAllBytes(dir / "all.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, Bytes(all));

    testsupport::WriteFile(dir / "empty.dtx", "");
    const auto none = Common::ReadAllBytes(dir / "empty.dtx");
    // An empty file is a successful read of no bytes, which is different from no value at all. As
    // text it raises, because the conversion rejects empty data.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_THROW(Common::LoadTextFile(dir / "empty.dtx"), TextDecodeError);
}

TEST(TextUtilFiles, UnreadablePathsGiveNothing) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "folder.dtx");
    ASSERT_EQ(::mkfifo((dir / "pipe.dtx").c_str(), 0600), 0);  // would block a plain open
    const std::filesystem::path cases[] = {dir / "missing.dtx", dir / "folder.dtx", dir / "missing/x.dtx",
                                           dir / "pipe.dtx"};
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(Common::ReadAllBytes(path).has_value());
        // Here LoadTextFile does not raise, so a caller can tell a path that cannot be read (empty
        // text) from an existing file of length zero (TextDecodeError).
        EXPECT_EQ(Common::LoadTextFile(path), "");
    }
}

TEST(TextUtilHelpers, Md5OfRfc1321Vectors) {
    struct Case {
        const char* input;
        const char* digest;
    };
    // The digest is 32 upper-case hexadecimal digits. The last two inputs matter for the block
    // handling: MD5 works on 64-byte blocks and adds at least 9 bytes, so 62 bytes spill into a
    // second block through the padding alone, and 80 bytes fill more than one by themselves.
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Common::GetMD5(Bytes(c.input)), c.digest);
    }
}

TEST(TextUtilHelpers, ToZZGivesTwoBase36Digits) {
    struct Case {
        int n;
        const char* text;
    };
    // The high digit is n / 36 and the low one n % 36, with A to Z for 10 to 35: 71 is 1 * 36 +
    // 35, so "1Z". The largest value two digits hold is 35 * 36 + 35 = 1295; above it and below
    // zero the result is "!!".
    const Case cases[] = {
        {0, "00"},  {9, "09"},    {10, "0A"},   {35, "0Z"}, {36, "10"},
        {71, "1Z"}, {1295, "ZZ"}, {1296, "!!"}, {-1, "!!"}, {-36, "!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Common::ToZZ(c.n), c.text);
    }
}

TEST(TextUtilHelpers, HexToColorReadsFourBytes) {
    struct Case {
        const char* hex;
        engine::Color color;
        const char* why;
    };
    // The pairs are red, green, blue and alpha in that order, each divided by 255: hexadecimal 80
    // is 128, so alpha is 128 / 255, slightly more than a half.
    const Case cases[] = {
        {"FF000080", {1, 0, 0, 128 / 255.0f}, "red at half alpha"},
        {"00ff7f00", {0, 1, 127 / 255.0f, 0}, "lower-case digits"},
        {"102030FFxyz", {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1}, "text after eight digits is ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto got = Common::HexToColor(c.hex);
        // Allows a few units in the last place, so it does not matter how the division by 255 is
        // carried out.
        EXPECT_FLOAT_EQ(got.r, c.color.r);
        EXPECT_FLOAT_EQ(got.g, c.color.g);
        EXPECT_FLOAT_EQ(got.b, c.color.b);
        EXPECT_FLOAT_EQ(got.a, c.color.a);
    }
    // A blank or a plus sign in front makes eight characters in all, and number parsers such as
    // strtol would accept it, so each character has to be checked as a digit. The last text is one
    // digit short.
    for (const char* bad : {"", "FF00", "FF0000G0", " F000080", "+F000080", "FF00008"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Common::HexToColor(bad), std::invalid_argument);
    }
}
