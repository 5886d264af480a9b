// The settings files: first start, loading of good and bad files, the legacy move, the printer,
// saves on workers (order, failures) and the per-song level file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/CustomConfig.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "core/SongConfig.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A small preset, so that the expected slots do not depend on the shipped kit file.
constexpr const char* kPresets = "Name=Default;SD=K100,M38;HH=K115\n";

// Each test gets its own TestApp and a clean settings state. A test writes files into Configs(),
// calls LoadAndWait and checks the static records, the files on disk and the captured log; Restart
// then plays a new start of the application on the same files. Loads and saves can leave jobs on
// Loom's workers, so the settings files are read back only after WaitForJobs.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        Common::ResetSettingsState();
        Loom::Initialize();
        Common::SetPadKeyConfig(kPresets);
    }
    void TearDown() override {
        // Jobs must end first: one still running could write into the test's folder or use records
        // that are being reset. An EXPECT, so the reset runs even when the wait times out.
        EXPECT_TRUE(Loom::WaitForJobs(5));
        Common::ResetSettingsState();
    }

    fs::path Configs() const { return fs::path(AppConst::CustomConfigPath()); }
    fs::path DataFolder() const { return fs::path(AppConst::DataPath()); }

    void LoadAndWait() {
        Common::LoadConfig();
        ASSERT_TRUE(Loom::WaitForJobs(5));
    }

    // Forgets the loaded records (the next LoadConfig reads the files again) and the log.
    void Restart() {
        // Waiting first lets pending saves reach the disk, since the next load is to find them
        // there. The files themselves are left alone; a test that needs one gone removes it
        // itself.
        ASSERT_TRUE(Loom::WaitForJobs(5));
        Common::ResetSettingsState();
        Common::SetPadKeyConfig(kPresets);
        app.LogCapture().Clear();
    }

    Json ReadJson(const std::string& file) const { return Json::parse(ReadFile(Configs() / file)); }

    bool Logged(std::string_view text) { return app.LogCapture().Contains(text); }
    // A warning that holds this text.
    bool Warned(std::string_view part) {
        for (const auto& line : app.LogCapture().Lines()) {
            if (line.type == engine::LogType::Warning && line.text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    testsupport::TestApp app;
};

// One assignment as it stands in KeyConfig.json. Type 0 is read back as Keyboard and 1 as MidiIn;
// an unused slot is written as type 4 with ID and code 0.
Json Slot(int type, int id, int code) { return {{"DeviceType", type}, {"ID", id}, {"Code", code}}; }

TEST_F(ConfigTest, FirstStartWritesDefaultsPresetAndThresholds) {
    LoadAndWait();
    EXPECT_TRUE(Logged("新建本地配置"));
    EXPECT_TRUE(Logged("新建按键配置"));

    const std::string localText = ReadFile(Configs() / "LocalConfig.json");
    EXPECT_TRUE(
        localText.starts_with("{\n\t\"ver\": \"" + app.Runtime().Version() + "\",\n\t\"curDevice\": "));
    EXPECT_EQ(localText.back(), '}') << "no newline at the end";
    // Checked in the text, because after parsing 1 and 1.0 compare equal.
    EXPECT_NE(localText.find("\n\t\"speed\": 1.0,\n"), std::string::npos) << "whole doubles keep a point";

    const Json local = Json::parse(localText);
    std::vector<std::string> keys;
    for (const auto& [k, v] : local.items()) keys.push_back(k);
    const std::vector<std::string> expectedKeys = {"ver",
                                                   "curDevice",
                                                   "midiOffset",
                                                   "bgmOffset",
                                                   "laneNumber",
                                                   "gameViewMode",
                                                   "gameStyle",
                                                   "gameDifficulty",
                                                   "deviceNumber",
                                                   "vSync",
                                                   "speed",
                                                   "scrollSpeed",
                                                   "volume",
                                                   "bgAlpha",
                                                   "cameraScale",
                                                   "isCombineCY2LC",
                                                   "isStrictHH",
                                                   "isPointer",
                                                   "isWaitUserInput",
                                                   "isNoBG",
                                                   "isPadCtrl",
                                                   "b3D",
                                                   "isMetro",
                                                   "bAutoPlay",
                                                   "isSkipEmptyBar",
                                                   "bTouch",
                                                   "bMute",
                                                   "isShowBarLine",
                                                   "isShowLaneLine",
                                                   "isShowBgMask",
                                                   "isShowMissNote",
                                                   "isPhotobomb",
                                                   "isUseHostSpeed",
                                                   "toneQuality",
                                                   "skin",
                                                   "defaultSound",
                                                   "quality",
                                                   "defaultEffect"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(local["curDevice"], "Default");
    EXPECT_EQ(local["midiOffset"], 170);
    EXPECT_EQ(local["bgmOffset"], 30);
    EXPECT_EQ(local["laneNumber"], 8);
    // The file holds the float value widened to double: 0.3f is about 0.3000000119, so a
    // comparison with plain 0.3 would fail.
    EXPECT_EQ(local["bgAlpha"].get<double>(), static_cast<double>(0.3f));
    EXPECT_EQ(local["cameraScale"].get<double>(), static_cast<double>(0.8f));
    EXPECT_EQ(local["isPadCtrl"], true);
    EXPECT_EQ(local["bMute"], true);
    EXPECT_EQ(local["isUseHostSpeed"], false);
    EXPECT_EQ(local["toneQuality"], "22kHz");
    EXPECT_EQ(local["skin"], "默认");
    EXPECT_EQ(local["quality"], Json({{"22kHz", "Drum1"}, {"11kHz", "Drum2"}}))
        << "in the order the sets are offered";
    EXPECT_EQ(local["defaultEffect"],
              Json({"Click", "Click1", "Click2", "Select", "Cancel", "Change", "Msg"}));
    EXPECT_EQ(local["defaultSound"].size(), 19u);
    EXPECT_EQ(local["defaultSound"]["LeftPedal"], "Hihat Pedal.ogg");

    const Json pads = ReadJson("KeyConfig.json")["keyAssign"];
    ASSERT_EQ(pads.size(), 26u);
    EXPECT_EQ(pads.items().begin().key(), "HH");
    EXPECT_EQ(pads["SD"].size(), 16u);
    EXPECT_EQ(pads["SD"][0], Slot(0, 0, 100));
    // The preset's M38 shows up twice, in slot 1 with ID 1 and in slot 13 with ID 5, while slot 2
    // between them is empty. K100 takes slot 0.
    EXPECT_EQ(pads["SD"][1], Slot(1, 1, 38));
    EXPECT_EQ(pads["SD"][13], Slot(1, 5, 38));
    EXPECT_EQ(pads["SD"][2], Slot(4, 0, 0));
    EXPECT_EQ(pads["HH"][0], Slot(0, 0, 115));
    EXPECT_EQ(pads["HP"].size(), 16u);
    EXPECT_EQ(pads["HP"][0], Slot(4, 0, 0));
    // Present with a null value, not left out: reading a missing key of a const Json through [] is
    // not allowed.
    EXPECT_TRUE(pads["GtR"].is_null());
    EXPECT_TRUE(pads["Capture"].is_null());

    const int thresholds[] = {10, 10, 10, 25, 25, 25, 10, 25, 20, 10, 25};
    for (int pad = 0; pad < kDrumPadCount; ++pad) {
        // The fallback of -1 is not among the expected thresholds, so one that was never stored
        // shows up as a failure.
        EXPECT_EQ(app.Runtime().Prefs().GetInt("sens_" + std::to_string(pad), -1), thresholds[pad]) << pad;
        EXPECT_EQ(Common::sensitivity[pad], thresholds[pad]) << pad;
    }
}

TEST_F(ConfigTest, LocalConfigFilesLoadFieldByFieldOrAreSetAside) {
    // Valid JSON, but far larger than a settings file can be.
    const std::string huge = "{\"midiOffset\":100" + std::string(2 << 20, ' ') + "}";
    // With damaged set, the text is expected to be kept as ".bad", the defaults taken and a new
    // file written; otherwise the file stays byte for byte as it was, even with a bad field in it.
    // badField names the key a warning has to quote; null means no warning is looked for.
    struct Case {
        std::string text;
        bool damaged;
        int midiOffset;
        int laneNumber;
        int bgmOffset;
        const char* badField;
        const char* why;
    };
    // The expected numbers tell a default from a value read: 170, 8 and 30 are the defaults.
    // 4294967301 is 2^32 + 5, so a reader that kept only the low 32 bits would give lane number 5
    // instead of 8. In the case cut off after "midiOffset":1 the 1 is not taken over either. The
    // oversized file holds 2,097,152 spaces, which are legal in JSON, so its size alone is the
    // reason to refuse it.
    const Case cases[] = {
        {R"({"midiOffset":100})", false, 100, 8, 30, nullptr, "a missing key keeps its default"},
        {R"({"midiOffset":100,"noSuchField":[1,{"a":2}]})", false, 100, 8, 30, nullptr,
         "a key without a field is skipped"},
        {R"({"midiOffset":100,"laneNumber":"5","bgmOffset":1})", false, 100, 8, 1, "laneNumber",
         "text for a number costs that field only; the keys after it are read"},
        {R"({"laneNumber":1.5,"midiOffset":7})", false, 7, 8, 30, "laneNumber", "a fraction for an integer"},
        {R"({"laneNumber":4294967301,"bgmOffset":-3})", false, 170, 8, -3, "laneNumber",
         "an integer beyond 32 bits"},
        {R"({"midiOffset":-5,"isNoBG":null,"bgmOffset":2})", false, -5, 8, 2, "isNoBG", "null for a switch"},
        {R"({"speed":null,"laneNumber":5})", false, 170, 5, 30, "speed", "null for a number"},
        {R"({"quality":{"22kHz":1},"laneNumber":3})", false, 170, 3, 30, "quality",
         "a map with an item that is no text"},
        {R"({"midiOffset":1)", true, 170, 8, 30, nullptr, "a parse error: nothing can be read"},
        {R"([1,2])", true, 170, 8, 30, nullptr, "not an object"},
        {huge, true, 170, 8, 30, nullptr, "over the size bound: refused unread"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Restart();
        fs::remove(Configs() / "LocalConfig.json.bad");
        WriteFile(Configs() / "LocalConfig.json", c.text);
        LoadAndWait();
        EXPECT_EQ(LocalConfig::midiOffset, c.midiOffset);
        EXPECT_EQ(LocalConfig::laneNumber, c.laneNumber);
        EXPECT_EQ(LocalConfig::bgmOffset, c.bgmOffset);
        EXPECT_EQ(Logged("载入本地配置"), !c.damaged);
        EXPECT_EQ(Logged("新建本地配置"), c.damaged);
        if (c.badField) {
            EXPECT_TRUE(Warned(std::string("\"") + c.badField + "\"")) << c.badField;
        }
        // Only a reset builds the tables, and only a reset rewrites the file.
        EXPECT_EQ(LocalConfig::quality.has_value(), c.damaged);
        EXPECT_EQ(LocalConfig::defaultSound.has_value(), c.damaged);
        const auto damaged = Common::TakeDamagedFiles();
        if (c.damaged) {
            EXPECT_EQ(ReadFile(Configs() / "LocalConfig.json.bad"), c.text) << "kept beside, not lost";
            EXPECT_EQ(damaged, std::vector<std::string>{"LocalConfig.json"});
            Json written = ReadJson("LocalConfig.json");
            EXPECT_EQ(written["midiOffset"], 170);
            EXPECT_EQ(written["quality"]["22kHz"], "Drum1");
        } else {
            EXPECT_EQ(ReadFile(Configs() / "LocalConfig.json"), c.text);
            EXPECT_FALSE(fs::exists(Configs() / "LocalConfig.json.bad"));
            EXPECT_TRUE(damaged.empty());
        }
    }
}

TEST_F(ConfigTest, SpeedTakesAnIntegerAndByteOrderMarkIsDropped) {
    WriteFile(Configs() / "LocalConfig.json", "\xEF\xBB\xBF{\"speed\":3,\"skin\":\"Neon\"}");
    LoadAndWait();
    EXPECT_TRUE(Logged("载入本地配置"));
    EXPECT_EQ(LocalConfig::speed, 3.0);
    EXPECT_EQ(LocalConfig::skin, "Neon");
}

// A snare pad short of 16 slots is replaced as a whole by the preset, while the other drum pads
// keep what they have and are brought to 16: longer ones are cut, shorter ones filled with empty
// slots.
TEST_F(ConfigTest, KeyConfigNeedsSixteenSnareSlotsAndPadsTheOthers) {
    Json sd = Json::array();
    // Codes run from 60 to 75, so a slot's code tells its index: slot 15 holds 75.
    for (int i = 0; i < 16; ++i) sd.push_back(Slot(1, 1, 60 + i));

    // SD one slot short: that pad takes the "Default" preset, a learnt pad beside it stays.
    Json shortSd = sd;
    shortSd.erase(shortSd.size() - 1);
    Json learnt = Json::array();
    for (int i = 0; i < 16; ++i) learnt.push_back(Slot(1, 2, 30 + i));
    WriteFile(Configs() / "KeyConfig.json", Json{{"keyAssign", {{"SD", shortSd}, {"HH", learnt}}}}.dump());
    LoadAndWait();
    EXPECT_TRUE(Logged("载入按键配置"));
    EXPECT_FALSE(Logged("新建按键配置"));
    EXPECT_TRUE(Warned("the SD pad holds 15 assignments"));
    // The extra parentheses are needed: the preprocessor does not group by braces and would take
    // each comma for a new macro argument.
    EXPECT_EQ(KeyConfig::keyAssign.SD[0], (CKeyAssign{EInputDevice::Keyboard, 0, 100}));
    EXPECT_EQ(KeyConfig::keyAssign.SD[1], (CKeyAssign{EInputDevice::MidiIn, 1, 38}));
    EXPECT_EQ(KeyConfig::keyAssign.HH[15], (CKeyAssign{EInputDevice::MidiIn, 2, 45})) << "the learnt pad";

    // SD whole, the others short, long, null or missing: kept and brought to 16 slots.
    Restart();
    Json hh = sd;
    // Makes 20 entries, with codes 90 to 93 at the end. After the cut slot 15 must still hold 75,
    // so entries go from the back.
    for (int i = 0; i < 4; ++i) hh.push_back(Slot(1, 2, 90 + i));
    // The null in the middle of HT keeps its place: code 48 has to come out in slot 2, not move up
    // to slot 1. "NoSuchPad" and its number match no pad, and the load has to get past them.
    const Json file = {{"keyAssign",
                        {{"HH", hh},
                         {"SD", sd},
                         {"HT", {Slot(0, 0, 106), nullptr, Slot(1, 1, 48)}},
                         {"LT", nullptr},
                         {"GtR", {Slot(0, 0, 1)}},
                         {"NoSuchPad", 5}}}};
    WriteFile(Configs() / "KeyConfig.json", file.dump());
    LoadAndWait();
    EXPECT_TRUE(Logged("载入按键配置"));
    EXPECT_FALSE(Logged("新建按键配置"));
    for (int pad = 0; pad < kDrumPadCount; ++pad) EXPECT_EQ(KeyConfig::keyAssign[pad].size(), 16u) << pad;
    EXPECT_EQ(KeyConfig::keyAssign.SD[15].Code, 75);
    EXPECT_EQ(KeyConfig::keyAssign.HH[15].Code, 75) << "a long array is cut after 16";
    EXPECT_EQ(KeyConfig::keyAssign.HT[0], (CKeyAssign{EInputDevice::Keyboard, 0, 106}));
    EXPECT_EQ(KeyConfig::keyAssign.HT[1], CKeyAssign{}) << "a null entry is an empty slot";
    EXPECT_EQ(KeyConfig::keyAssign.HT[2], (CKeyAssign{EInputDevice::MidiIn, 1, 48}));
    EXPECT_EQ(KeyConfig::keyAssign.HT[3], CKeyAssign{});
    EXPECT_EQ(KeyConfig::keyAssign.LT[0], CKeyAssign{});
    EXPECT_EQ(KeyConfig::keyAssign.BD[0], CKeyAssign{}) << "a missing pad is padded too";
    EXPECT_EQ(KeyConfig::keyAssign.GtR.size(), 1u) << "other pads are not padded";
    for (const char* pad : {"HH", "HT", "LT", "BD"}) {
        EXPECT_TRUE(Warned(std::string("pad ") + pad)) << pad;
    }
}

TEST_F(ConfigTest, KeyConfigWithWrongKindsCostsOnlyWhatIsWrong) {
    Json sd = Json::array();
    for (int i = 0; i < 16; ++i) sd.push_back(Slot(1, 1, 60 + i));
    const CKeyAssign presetSd{EInputDevice::Keyboard, 0, 100};
    const CKeyAssign presetHh{EInputDevice::Keyboard, 0, 115};
    const CKeyAssign learntSd{EInputDevice::MidiIn, 1, 60};
    // sd0 and hh0 tell which source a pad came from: SD gives code 60 when learnt and 100 from the
    // preset, HH gives 115 from the preset. hh1 is there to show that an entry after a bad one
    // keeps its slot.
    struct Case {
        std::string text;
        bool damaged;
        CKeyAssign sd0;
        CKeyAssign hh0;
        CKeyAssign hh1;
        const char* why;
    };
    // In the first case "Code" is the text "7", and slot 0 comes out empty instead of holding 7.
    // The three that parse leave the file unflagged even where "keyAssign" is null; only the
    // broken text counts as damaged.
    const Case cases[] = {
        {Json{{"keyAssign", {{"SD", sd}, {"HH", {{{"Code", "7"}}, Slot(0, 0, 50)}}}}}.dump(), false, learntSd,
         CKeyAssign{}, CKeyAssign{EInputDevice::Keyboard, 0, 50},
         "an entry of the wrong kind is an empty slot"},
        {Json{{"keyAssign", {{"SD", sd}, {"HH", 3}}}}.dump(), false, learntSd, presetHh, CKeyAssign{},
         "a pad of the wrong kind takes the preset; the learnt one stays"},
        {Json{{"keyAssign", nullptr}}.dump(), false, presetSd, presetHh, CKeyAssign{},
         "no mapping at all: the preset"},
        {"{\"keyAssign\":", true, presetSd, presetHh, CKeyAssign{}, "a parse error: kept aside, preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Restart();
        fs::remove(Configs() / "KeyConfig.json.bad");
        WriteFile(Configs() / "KeyConfig.json", c.text);
        LoadAndWait();
        EXPECT_EQ(Logged("新建按键配置"), c.damaged);
        EXPECT_EQ(Logged("载入按键配置"), !c.damaged);
        EXPECT_EQ(KeyConfig::keyAssign.SD[0], c.sd0);
        EXPECT_EQ(KeyConfig::keyAssign.HH[0], c.hh0);
        EXPECT_EQ(KeyConfig::keyAssign.HH[1], c.hh1);
        for (int pad = 0; pad < kDrumPadCount; ++pad) EXPECT_EQ(KeyConfig::keyAssign[pad].size(), 16u) << pad;
        EXPECT_EQ(fs::exists(Configs() / "KeyConfig.json.bad"), c.damaged);
        EXPECT_EQ(Common::TakeDamagedFiles().empty(), !c.damaged);
    }
}

TEST_F(ConfigTest, LegacyFileInDataFolderMovesOrYields) {
    // Only in the data folder: moved into "Configs" and loaded.
    WriteFile(DataFolder() / "LocalConfig.json", R"({"midiOffset":101})");
    LoadAndWait();
    EXPECT_FALSE(fs::exists(DataFolder() / "LocalConfig.json"));
    EXPECT_EQ(ReadFile(Configs() / "LocalConfig.json"), R"({"midiOffset":101})");
    EXPECT_EQ(LocalConfig::midiOffset, 101);

    // In both: the data folder's copy is deleted and the one in "Configs" loaded.
    Restart();
    // The two copies differ in one number, 101 against 102, so the loaded value tells which one
    // was read. Writing the second also replaces the file the first part moved into "Configs".
    WriteFile(DataFolder() / "LocalConfig.json", R"({"midiOffset":101})");
    WriteFile(Configs() / "LocalConfig.json", R"({"midiOffset":102})");
    LoadAndWait();
    EXPECT_FALSE(fs::exists(DataFolder() / "LocalConfig.json"));
    EXPECT_EQ(LocalConfig::midiOffset, 102);
}

TEST_F(ConfigTest, CustomConfigIsReadAndNeverWritten) {
    struct Case {
        const char* text;
        bool hideVS;
        bool hideRank;
        bool hideHome;
        bool logged;
    };
    const Case cases[] = {
        {R"({"isHideVS":true})", true, false, false, true},
        {R"({"isHideVS":true,"isHideRank":"yes","isHideHomePage":true})", true, false, true, true},
        {"not json", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The last file gives no values, so its expected false depends on the two switches the
        // case before set to true being forgotten here.
        Restart();
        WriteFile(Configs() / "Custom.json", c.text);
        LoadAndWait();
        EXPECT_EQ(CustomConfig::isHideVS, c.hideVS);
        EXPECT_EQ(CustomConfig::isHideRank, c.hideRank);
        EXPECT_EQ(CustomConfig::isHideHomePage, c.hideHome) << "a bad switch costs only itself";
        EXPECT_EQ(Logged("载入第三方配置"), c.logged);
        EXPECT_FALSE(fs::exists(Configs() / "Custom.json.bad")) << "supplied from outside: left as it is";
        EXPECT_EQ(ReadFile(Configs() / "Custom.json"), c.text);
    }
}

TEST_F(ConfigTest, StoredThresholdsWinOverDefaults) {
    app.Runtime().Prefs().SetInt("sens_3", 40);
    Common::LoadPlayerPrefs();
    EXPECT_EQ(Common::sensitivity[3], 40);
    EXPECT_EQ(Common::sensitivity[4], 25);
    // The load also stores the default it used for a pad that had none; -1 would mean nothing was
    // written.
    EXPECT_EQ(app.Runtime().Prefs().GetInt("sens_4", -1), 25);

    Common::sensitivity[4] = 60;
    Common::SavePlayerPrefs();
    EXPECT_EQ(app.Runtime().Prefs().GetInt("sens_4", -1), 60);
}

TEST(JsonTree, ReindentsCompactJson) {
    struct Case {
        const char* compact;
        std::vector<std::string> lines;
        const char* why;
    };
    // An opening bracket starts a new line one level deeper even when nothing follows it. "b" sits
    // at depth 1, so its empty object leaves a line of two tabs before the closing brace at one
    // tab. In the third case the text ends in an escaped backslash and then the real closing
    // quote: judging that quote by the one character before it would leave the string open and
    // take the comma and "t" for text.
    const Case cases[] = {
        {R"({"a":[1,2],"b":{}})",
         {"{", "\t\"a\": [", "\t\t1,", "\t\t2", "\t],", "\t\"b\": {", "\t\t", "\t}", "}"},
         "members on their own lines; an empty object keeps a line of tabs"},
        {R"({"s":"a,b:{c}[d]","t":1})",
         {"{", "\t\"s\": \"a,b:{c}[d]\",", "\t\"t\": 1", "}"},
         "brackets, commas and colons inside a string are text"},
        {R"({"s":"q\"x\\","t":"y"})",
         {"{", "\t\"s\": \"q\\\"x\\\\\",", "\t\"t\": \"y\"", "}"},
         "an escaped quote stays inside; a string ending in a backslash closes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string expected;
        for (size_t i = 0; i < c.lines.size(); ++i) expected += (i ? "\n" : "") + c.lines[i];
        EXPECT_EQ(Common::JsonTree(c.compact), expected);
    }
    EXPECT_EQ(Common::TreeLevel(3), "\t\t\t");
}

TEST_F(ConfigTest, SkinNameWithJsonPunctuationSurvivesSaveAndLoad) {
    LoadAndWait();
    // The raw text holds a comma, quotes, a colon and braces, which all mean something in JSON. In
    // the file its last backslash stands as an escaped pair right before the closing quote.
    const std::string skin = "Neon, \"Night\": {v2} \\";
    LocalConfig::skin = skin;
    Common::SaveLocalConfig();
    Restart();
    LoadAndWait();
    EXPECT_TRUE(Logged("载入本地配置"));
    EXPECT_EQ(LocalConfig::skin, skin);
}

TEST_F(ConfigTest, RapidSavesEndWithTheLastSnapshot) {
    LoadAndWait();
    // Each call has to fix its values at once: the writes run on workers while midiOffset goes on
    // changing, and an older snapshot must not land after that of call 40.
    for (int i = 1; i <= 40; ++i) {
        LocalConfig::midiOffset = i;
        Common::SaveLocalConfig();
    }
    LocalConfig::midiOffset = 999;  // changed after the last save: not in any snapshot
    ASSERT_TRUE(Loom::WaitForJobs(5));
    EXPECT_EQ(ReadJson("LocalConfig.json")["midiOffset"], 40);
    for (const auto& entry : fs::directory_iterator(Configs())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "temporary file left behind";
    }
}

TEST_F(ConfigTest, FailedSaveIsLoggedAndKeepsWhatWasThere) {
    // A folder where the file should be.
    WriteFile(Configs() / "LocalConfig.json" / "keep.txt", "keep");
    // The settings path is now a folder, so there is no file to read and the defaults are used,
    // then the save fails on a worker; the wait makes its warning visible to the checks.
    LoadAndWait();
    EXPECT_TRUE(Logged("新建本地配置"));
    EXPECT_TRUE(Warned("could not save settings"));
    EXPECT_EQ(ReadFile(Configs() / "LocalConfig.json" / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(Configs() / "KeyConfig.json")) << "the other file is still saved";

    // "Configs" itself a regular file: nothing can be written below it.
    Restart();
    // Done after Restart has waited, so no worker writes into the folder while it is removed. The
    // regular file then takes its place, under the same path.
    fs::remove_all(Configs());
    WriteFile(Configs(), "not a folder");
    LoadAndWait();
    EXPECT_TRUE(Warned("could not save settings"));
    EXPECT_EQ(ReadFile(Configs()), "not a folder");
    EXPECT_EQ(LocalConfig::laneNumber, 8) << "the application goes on with defaults";
}

// Answers the level question for SaveSongJson, which gets only the chart's path. The 2 differs
// from the 0 of a new record, so a saved level can be told from a default.
class FixedLevelScreens : public IScreenServices {
public:
    int CurSongLevelIndex() override { return 2; }
};

TEST_F(ConfigTest, SongConfigKeepsTheChosenLevelBesideTheChart) {
    FixedLevelScreens screens;
    AppServices::Install(&screens);
    const fs::path song = app.StorageRoot() / "DTXFiles" / "Song A";
    fs::create_directories(song);
    const std::string chart = (song / "chart.dtx").string();

    EXPECT_EQ(Common::LoadSongJson(chart).selectedLevel, 0) << "no file yet";
    // Read back at once without WaitForJobs: unlike the settings files, this one must be on disk
    // when the call returns.
    Common::SaveSongJson(chart);
    EXPECT_EQ(ReadFile(song / "SongConfig.json"), "{\n\t\"ver\": \"\",\n\t\"selectedLevel\": 2\n}");
    EXPECT_EQ(Common::LoadSongJson(chart).selectedLevel, 2);

    // Only "ver" is of the wrong kind, yet the readable level 1 is dropped too: here one bad field
    // costs the whole record, unlike in LocalConfig.json.
    WriteFile(song / "SongConfig.json", R"({"selectedLevel":1,"ver":5})");
    EXPECT_EQ(Common::LoadSongJson(chart).selectedLevel, 0) << "a bad file gives a new record";

    Common::SaveSongJson((app.StorageRoot() / "missing" / "chart.dtx").string());
    EXPECT_TRUE(Warned("SongConfig.json"));
    // AppServices holds a pointer to the local above, so it has to be cleared before the test
    // returns and screens is destroyed.
    AppServices::Install(static_cast<IScreenServices*>(nullptr));
}

}  // namespace
