// The drum-kit presets: reading "Pad.ini", the 16-slot layout a preset gives, malformed presets,
// and the choice of the preset in use; plus a check of the shipped file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/Common.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "support/TestApp.h"

namespace {

using engine::LogType;

// (slot, device kind, id, code) of every non-empty slot of one pad.
using Slots = std::vector<std::tuple<int, EInputDevice, int, int>>;

// Reads the global assignment that KeyConfig::Init filled. A slot counts as empty when it equals a
// default-built CKeyAssign. The result comes out in rising slot order, the order Join also
// produces, so the two can be compared directly.
Slots Assigned(EPad pad) {
    Slots out;
    const auto& slots = KeyConfig::keyAssign[pad];
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] != CKeyAssign{})
            out.emplace_back(static_cast<int>(i), slots[i].DeviceType, slots[i].ID, slots[i].Code);
    }
    return out;
}

// The n-th note (1 to 3) of a field, for the five MIDI devices.
Slots Note(int n, int code) {
    Slots out;
    // Each device owns three neighbouring slots after slot 0. Note(2, 40) gives slots 2, 5, 8, 11
    // and 14 for devices 1 to 5; n = 3 ends at slot 15, the last of the 16.
    for (int d = 1; d <= 5; ++d) out.emplace_back(n + 3 * (d - 1), EInputDevice::MidiIn, d, code);
    return out;
}

// A keyboard entry sits in slot 0 with device id 0.
Slots Key(int code) { return {{0, EInputDevice::Keyboard, 0, code}}; }

Slots Join(std::initializer_list<Slots> parts) {
    Slots out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    // Notes of one field are three slots apart, so two fields interleave (1, 2, 4, 5, ...).
    // Sorting the tuples, which start with the slot, restores the order Assigned returns.
    std::sort(out.begin(), out.end());
    return out;
}

// The settings are static and outlive a test, so they are reset on both sides of it. The app is a
// member, so it already exists in SetUp and still exists in TearDown.
class PadPresetTest : public ::testing::Test {
protected:
    void SetUp() override { Common::ResetSettingsState(); }
    void TearDown() override { Common::ResetSettingsState(); }

    // Looks at everything captured since the last Clear, so a test that loops over cases has to
    // clear the log for each one.
    bool Errors() {
        for (const auto& line : app.LogCapture().Lines()) {
            if (line.type == LogType::Error) return true;
        }
        return false;
    }

    // Matches a part of the text, so the rest of the warning may change without breaking the
    // tests.
    bool Warned(std::string_view part) {
        for (const auto& line : app.LogCapture().Lines()) {
            if (line.type == LogType::Warning && line.text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    testsupport::TestApp app;
};

TEST_F(PadPresetTest, FieldsFillTheSlotLayout) {
    struct Case {
        const char* fields;
        Slots sd;
        bool error;
        bool warning;
        const char* why;
    };
    // In the second case K6 is the sixth entry and is cut off, while K5 replaces K4 in slot 0,
    // which leaves Key(5) and the three notes.
    const Case cases[] = {
        {"SD=K100,M38,M40", Join({Key(100), Note(1, 38), Note(2, 40)}), false, false,
         "K to slot 0, the n-th M to slots n, n+3, ..., n+12"},
        {"SD=M1,M2,M3,K4,K5,K6", Join({Key(5), Note(1, 1), Note(2, 2), Note(3, 3)}), false, false,
         "only five entries count; a later K overwrites"},
        {"SD=M1,M2,M3,M4", Join({Note(1, 1), Note(2, 2), Note(3, 3)}), false, true,
         "a fourth M would spill into the next device: ignored"},
        {" SD = K100,, Mx ,X5, M38 ", Join({Key(100), Note(1, 38)}), false, false,
         "blanks trimmed; empty, unreadable and unknown entries skipped"},
        {"XX=K1;Capture=K7,M8;SD=K2", Key(2), false, false, "unknown pads and Capture are skipped"},
        {"SD=K2;HH;BD=K3", Key(2), true, false, "a field without '=' stops the preset"},
        {"SD=K2=3", {}, true, false, "two '=' in a field stop the preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Common::ResetSettingsState();
        app.LogCapture().Clear();
        // The name field makes the line a preset, and Init then finds it under "Kit".
        Common::SetPadKeyConfig(std::string("Name=Kit;") + c.fields);
        KeyConfig::Init("Kit");
        EXPECT_EQ(Assigned(EPad::SD), c.sd);
        EXPECT_EQ(KeyConfig::keyAssign.SD.size(), 16u);
        // Two cases turn on this: BD=K3 stands behind the broken HH field and must not be reached,
        // although SD=K2 before it keeps its effect.
        EXPECT_TRUE(Assigned(EPad::BD).empty());
        EXPECT_TRUE(KeyConfig::keyAssign.Capture.empty());
        EXPECT_EQ(Errors(), c.error);
        EXPECT_EQ(Warned("first three M"), c.warning);
    }
    // The log is cleared at the start of each round, so what is left here belongs to the last
    // case. The message quotes the field that failed.
    EXPECT_TRUE(app.LogCapture().Contains(LogType::Error, "默认按键设置初始格式错误: SD=K2=3"));
}

TEST_F(PadPresetTest, PresetWithoutFieldsIsAnError) {
    // Nothing follows the name, not even a semicolon, so there is no field to read.
    Common::SetPadKeyConfig("Name=Solo");
    KeyConfig::Init("Solo");
    EXPECT_TRUE(app.LogCapture().Contains(LogType::Error, "默认按键设置初始格式错误"));
    EXPECT_TRUE(Assigned(EPad::HH).empty());
}

TEST_F(PadPresetTest, ReadsPresetLinesInFileOrder) {
    // Both line endings occur. A preset line has to begin with "Name=": the HH line has its name
    // too late, and "Name B" lacks the equals sign.
    Common::SetPadKeyConfig(
        "Name=A;SD=K1\r\n"
        "\r\n"
        "HH=K5;Name=NotAPreset\r\n"
        "Name B;SD=K9\n"
        "Name=B;SD=K2\r\n"
        "Name=A;SD=K3\r\n");
    std::vector<std::string> names;
    for (const auto& [name, line] : Common::m_PadKeyConfig) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    // Only accepted presets take a number: the first A is 0, B is 1 and the second A is 2. The
    // skipped lines do not count.
    EXPECT_EQ(Common::m_PadKeyIndex.at("A"), 2) << "the later line replaces the earlier one";
    EXPECT_EQ(Common::m_PadKeyIndex.at("B"), 1);
    EXPECT_EQ(Common::m_PadKeyConfig.at("B"), "Name=B;SD=K2");

    KeyConfig::Init("A");
    EXPECT_EQ(Assigned(EPad::SD), Key(3));
    KeyConfig::Init("NoSuchKit");
    // An unknown name still clears what preset A had set: all drum pads end with 16 empty slots,
    // and no error is logged.
    for (int pad = 0; pad < kDrumPadCount; ++pad) {
        EXPECT_EQ(KeyConfig::keyAssign[pad], std::vector<CKeyAssign>(16)) << pad;
    }
    EXPECT_FALSE(Errors());
}

TEST_F(PadPresetTest, AutoSetDeviceKnowsKitsByName) {
    struct Case {
        const char* caps;
        const char* device;
    };
    // The match respects letter case, so "nux kit" and "pocketdrum" fall back to Default.
    // "PocketDrum NUX" contains NUX as well and still gives AeroBand.
    const Case cases[] = {
        {"PocketDrum NUX", "AeroBand"}, {"My AeroBand 2", "AeroBand"}, {"NUX DM-200 MIDI 1", "NUX DM-200"},
        {"nux kit", "Default"},         {"pocketdrum", "Default"},     {"", "Default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        Common::ResetSettingsState();
        // Each kit has its own key code, so the code found in slot 0 tells which preset was really
        // loaded, not just which name was stored.
        Common::SetPadKeyConfig("Name=Default;SD=K1\nName=AeroBand;SD=K2\nName=NUX DM-200;SD=K3\n");
        KeyConfig::Init("Default");
        Common::AutoSetDevice(c.caps);
        EXPECT_EQ(LocalConfig::curDevice, c.device);
        const int expected = std::string(c.device) == "AeroBand"     ? 2
                             : std::string(c.device) == "NUX DM-200" ? 3
                                                                     : 1;
        EXPECT_EQ(KeyConfig::keyAssign.SD[0].Code, expected);
    }
}

TEST_F(PadPresetTest, SetCurrentDeviceOnlyActsOnAChange) {
    Common::SetPadKeyConfig("Name=Default;SD=K1\nName=Other;SD=K2\n");
    KeyConfig::Init("Default");
    // No preset here holds 999, so it survives only if the preset is not loaded again.
    KeyConfig::keyAssign.SD[0].Code = 999;  // as the pad-setting screen might have learnt
    Common::SetCurrentDevice("Default");
    EXPECT_EQ(KeyConfig::keyAssign.SD[0].Code, 999);

    Common::SetCurrentDevice("Other");
    EXPECT_EQ(LocalConfig::curDevice, "Other");
    EXPECT_EQ(KeyConfig::keyAssign.SD[0].Code, 2);
}

TEST_F(PadPresetTest, ShippedFileHoldsPlayableKits) {
    const auto text = app.Runtime().Data().ReadFile("Pad.ini");
    // The text is dereferenced next, so a missing file has to end the test here.
    ASSERT_TRUE(text);
    Common::SetPadKeyConfig(*text);
    std::vector<std::string> names;
    for (const auto& [name, line] : Common::m_PadKeyConfig) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "AeroBand", "NUX DM-200"}));

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        KeyConfig::Init(name);
        // A new set for each kit: two kits may share a key, but two pads of one kit may not.
        std::set<int> keys;
        for (int pad = 0; pad < kDrumPadCount; ++pad) {
            const auto& slots = KeyConfig::keyAssign[pad];
            EXPECT_EQ(slots[0].DeviceType, EInputDevice::Keyboard) << pad;
            EXPECT_EQ(slots[1].DeviceType, EInputDevice::MidiIn) << pad;
            EXPECT_TRUE(keys.insert(slots[0].Code).second) << "key used twice, pad " << pad;
        }
    }
    // The log was not cleared in this test, so this covers the messages from reading the file and
    // from loading all three kits.
    for (const auto& line : app.LogCapture().Lines()) {
        EXPECT_TRUE(line.type != LogType::Error && line.type != LogType::Warning) << line.text;
    }
}

}  // namespace
