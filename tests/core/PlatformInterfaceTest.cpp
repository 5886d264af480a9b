// The platform bridge: the update request, the server notices, the storage root, the hardware id,
// message routing to named receivers, and what the desktop bridge answers and refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/Common.h"
#include "core/DesktopPlatformBridge.h"
#include "core/Loom.h"
#include "core/PlatformInterface.h"
#include "engine/text/SafeText.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPlatformBridge.h"
#include "support/TestApp.h"

namespace {

using engine::LogType;
using nlohmann::json;

// PlatformInterface keeps static state (the bridge in use, receivers, storage root), so it is
// reset before and after each test. The recording services are declared after the app and are
// therefore destroyed before it.
class PlatformInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformInterface::Reset(); }
    void TearDown() override { PlatformInterface::Reset(); }

    testsupport::TestApp app;
    testsupport::RecordingServices services;
};

// A desktop bridge over folders made in the test, whose launcher only records.
struct DesktopFixture {
    // The launcher captures this, so the fixture has to stay at one address while its bridge is in
    // use. Neither the net folder nor the machine-id file is created here; a test that needs them
    // writes them itself.
    explicit DesktopFixture(const testsupport::TempDir& dir) {
        DesktopPlatformBridge::Options o;
        o.netFolder = dir / "net";
        o.machineIdFile = dir / "machine-id";
        o.launcher = [this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            // The returned text stands for the program's output, and the browser test expects to
            // find it in the log.
            return std::string("launched");
        };
        bridge = std::make_unique<DesktopPlatformBridge>(o);
    }
    // Declared before the bridge, so the list outlives the bridge whose launcher writes to it.
    std::vector<std::vector<std::string>> launched;
    std::unique_ptr<DesktopPlatformBridge> bridge;
};

TEST_F(PlatformInterfaceTest, StartUpdateBuildsTheRequestInKeyOrder) {
    testsupport::ScriptedPlatformBridge bridge;
    // An entry in answers makes the method available, even with an empty text. Without an entry
    // the bridge reports the method as not available.
    bridge.answers["checkAppUpdate"] = "";
    // The line break, the quotes and the Japanese text check the escaping: the first two must be
    // escaped in the JSON, the last must pass through unchanged.
    services.online.ClientConfig() = {{"minVer", "2.0.0"},
                                      {"maxVer", "2.1.3"},
                                      {"updateContent", "新しい\n\"fixes\""},
                                      {"updatePackageUrl", "https://dl.example/app.apk"}};
    Common::StartUpdate(true);
    Common::StartUpdate(false);
    const auto calls = bridge.CallsOf("checkAppUpdate");
    ASSERT_EQ(calls.size(), 2u);
    // The whole text is compared, which fixes the key order as well as the values. The version
    // code is the version without its dots, so "2.1.3" becomes 213. minVer does not appear in the
    // request.
    EXPECT_EQ(calls[0].args,
              std::vector<std::string>{
                  "{\"mHasUpdate\":true,\"mIsForce\":true,\"mIsIgnorable\":false,"
                  "\"mVersionCode\":213,\"mVersionName\":\"2.1.3\","
                  "\"mUpdateContent\":\"新しい\\n\\\"fixes\\\"\","
                  "\"mDownloadUrl\":\"https://dl.example/app.apk\",\"mSize\":41200,\"mMd5\":\"\"}"});
    // Only the force flag is looked at here, since the first call has already checked the other
    // fields.
    EXPECT_NE(calls[1].args[0].find("\"mIsForce\":false,"), std::string::npos);
}

TEST_F(PlatformInterfaceTest, StartUpdateWithoutAUsableVersionAsksNothing) {
    struct Case {
        json config;
        const char* why;
    };
    // Each row fails at a different step: no entry, a part that is not a number, the wrong JSON
    // type, a value out of range, and no digits left. Without its dots, 99999.99999.99999 has
    // fifteen digits, far beyond a 32-bit integer.
    const Case cases[] = {
        {json::object(), "no maxVer"},
        {{{"maxVer", "2.x.3"}}, "letters in the version"},
        {{{"maxVer", 213}}, "a number instead of text"},
        {{{"maxVer", "99999.99999.99999"}}, "too large for the version code"},
        {{{"maxVer", "..."}}, "only dots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ScriptedPlatformBridge bridge;
        // The method is on offer, so an empty call list means that StartUpdate itself held back.
        bridge.answers["checkAppUpdate"] = "";
        services.online.ClientConfig() = c.config;
        app.LogCapture().Clear();
        Common::StartUpdate(false);
        EXPECT_TRUE(bridge.calls.empty());
        const auto lines = app.LogCapture().Lines();
        // Only the prefix is fixed, because the reason after it differs from case to case.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
            return l.type == LogType::Warning && l.text.starts_with("StartUpdate:");
        }));
    }
}

TEST_F(PlatformInterfaceTest, ServerNoticesAppearHalfASecondApartForThirtySeconds) {
    // The second kind is the text "3" and not a number; it has to arrive as the number 3 all the
    // same.
    services.online.PromptList() = {
        {{"title", "A"}, {"message", "first"}, {"msgType", 1}},
        {{"title", "B"}, {"message", "second"}, {"msgType", "3"}},
        {{"title", "C"}, {"message", "third"}, {"msgType", 0}},
    };
    // Moves the clock off zero before the start, so the half seconds must be counted from the
    // start of the task: the notices are due at t = 0.25, 0.75 and 1.25.
    app.Step(0.25);
    // Starting the task runs it up to its first wait, so the first notice is there before any
    // further step.
    app.Runtime().Loop().Tasks().Start(Common::CheckServerNotify());
    // A reference, so the later checks see the notices that are added while the app steps.
    auto& tips = services.screens.tips;
    ASSERT_EQ(tips.size(), 1u);  // shown at once
    // A notice leaves the list when it is taken for display, so two of the three are still
    // waiting.
    EXPECT_EQ(services.online.PromptList().size(), 2u);
    app.Step(0.25);  // t = 0.5
    EXPECT_EQ(tips.size(), 1u);
    app.Step(0.25);  // t = 0.75
    EXPECT_EQ(tips.size(), 2u);
    app.Step(0.25);
    // Now t = 1.0, only a quarter of a second after the second notice, so the third is not due
    // yet.
    EXPECT_EQ(tips.size(), 2u);
    app.Step(0.25);  // t = 1.25
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_TRUE(services.online.PromptList().empty());

    const std::pair<const char*, int> expected[] = {{"A", 1}, {"B", 3}, {"C", 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tips[i].title, expected[i].first);
        EXPECT_EQ(tips[i].msgType, expected[i].second);
        EXPECT_EQ(tips[i].delayHide, 30.0f);
    }
    EXPECT_EQ(tips[1].content, "second");
    // One more second covers two further intervals: no notice is repeated, and the task has ended
    // once the list is empty.
    app.StepFor(1.0);
    EXPECT_EQ(tips.size(), 3u);
    EXPECT_EQ(app.Runtime().Loop().Tasks().Count(), 0u);
}

TEST_F(PlatformInterfaceTest, ANoticeWithoutANumericKindEndsTheNoticesAndKeepsTheRest) {
    services.online.PromptList() = {
        {{"title", "A"}, {"message", "ok"}, {"msgType", 2}},
        {{"title", "B"}, {"message", "bad"}, {"msgType", "x"}},
        {{"title", "C"}, {"message", "unshown"}, {"msgType", 1}},
    };
    app.Runtime().Loop().Tasks().Start(Common::CheckServerNotify());
    // Three seconds would be enough for all three notices, so the missing ones are not merely
    // late.
    app.StepFor(3.0);
    ASSERT_EQ(services.screens.tips.size(), 1u);
    EXPECT_EQ(services.screens.tips[0].title, "A");
    // The bad notice was already taken off the list when its kind failed to convert, so it is
    // neither shown nor kept. C was never reached and stays in the list.
    ASSERT_EQ(services.online.PromptList().size(), 1u);
    EXPECT_EQ(services.online.PromptList()[0]["title"], "C");
    EXPECT_EQ(app.Runtime().Loop().Tasks().Count(), 0u);
}

TEST_F(PlatformInterfaceTest, CheckExternalStorageChoosesTheRootThatHoldsTheSongs) {
    // Both paths use forward slashes on every system, so they can be compared with and joined to
    // plain text.
    const std::string external = (app.Dir() / "sdcard").generic_string();
    const std::string internalSongs = (app.StorageRoot() / "DTXFiles").generic_string();
    struct Case {
        bool externalSongs, internalSongs, before, after;
        const char* why;
    };
    // In the first two rows the flag starts at the opposite value, so it has to be changed
    // actively. The first row also shows that the external root wins when both hold songs. The
    // last two prove with both values that the flag is left alone.
    const Case cases[] = {
        {true, true, false, true, "songs on the external root"},
        {false, true, true, false, "songs only on the device's own root"},
        {false, false, true, true, "songs nowhere: unchanged"},
        {false, false, false, false, "songs nowhere: unchanged (false)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The folders outlast a round, so both are removed and only those the case asks for are
        // made again.
        std::filesystem::remove_all(external);
        std::filesystem::remove_all(internalSongs);
        // The external root exists in all cases, even without songs, so the choice depends on its
        // DTXFiles folder and not on the root itself.
        std::filesystem::create_directories(external);
        if (c.externalSongs) std::filesystem::create_directories(external + "/DTXFiles");
        if (c.internalSongs) std::filesystem::create_directories(internalSongs);
        testsupport::ScriptedPlatformBridge bridge;
        bridge.answers["getExternalStorage"] = external;
        PlatformInterface::useExternalStorage = c.before;
        app.LogCapture().Clear();
        PlatformInterface::CheckExternalStorage();
        EXPECT_EQ(PlatformInterface::useExternalStorage, c.after);
        // The stored root gets a closing slash that the bridge's answer lacks, so a file name can
        // be appended directly.
        EXPECT_EQ(PlatformInterface::externalStorage, external + "/");
        EXPECT_TRUE(app.LogCapture().Contains(LogType::Warning, "ExternalStorage:" + external));
        // The method is called with one empty text, not with an empty argument list.
        EXPECT_EQ(bridge.CallsOf("getExternalStorage").at(0).args, std::vector<std::string>{""});
    }
}

TEST_F(PlatformInterfaceTest, AnEmptyOrMissingStorageAnswerChangesAndLogsNothing) {
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "empty answer" : "method not available");
        testsupport::ScriptedPlatformBridge bridge;
        if (available) bridge.answers["getExternalStorage"] = "";
        // With songs on the internal root only, a completed check would switch the flag to false.
        // That it stays true shows that the check stopped at the unusable answer.
        std::filesystem::create_directories(app.StorageRoot() / "DTXFiles");
        PlatformInterface::useExternalStorage = true;
        app.LogCapture().Clear();
        PlatformInterface::CheckExternalStorage();
        EXPECT_TRUE(PlatformInterface::externalStorage.empty());
        EXPECT_TRUE(PlatformInterface::useExternalStorage);
        EXPECT_TRUE(app.LogCapture().Lines().empty());
    }
}

// The id has three parts: "ANDROID_", twelve hex digits made from the hardware address, and an
// underscore with the bridge's device id. The test then changes the address alone to see which
// changes reach the digest.
TEST_F(PlatformInterfaceTest, GetMacFromHardwareJoinsPrefixADigestOfTheAddressAndDeviceId) {
    testsupport::ScriptedPlatformBridge bridge;
    bridge.deviceId = "f00d";
    bridge.answers["getMacFromHardware"] = "02:00:5e:10:00:01";
    const std::string id = PlatformInterface::GetMacFromHardware();
    EXPECT_EQ(bridge.CallsOf("getMacFromHardware").at(0).args, std::vector<std::string>{""});
    // 8 + 12 + 5 = 25 characters. This has to hold before the digest is cut out at position 8.
    ASSERT_EQ(id.size(), std::string("ANDROID_").size() + 12 + std::string("_f00d").size()) << id;
    EXPECT_TRUE(id.starts_with("ANDROID_") && id.ends_with("_f00d")) << id;
    const std::string digest = id.substr(8, 12);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](char c) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can have.
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    })) << id;
    // An address without its colons is also twelve hex digits and would pass the checks above, so
    // it is ruled out separately.
    EXPECT_EQ(id.find("02005e100001"), std::string::npos) << "the card's address never leaves the machine";

    EXPECT_EQ(PlatformInterface::GetMacFromHardware(), id) << "the same at every start";
    bridge.answers["getMacFromHardware"] = "02:00:5E:10:00:01";
    EXPECT_EQ(PlatformInterface::GetMacFromHardware(), id) << "whatever the letter case";
    bridge.answers["getMacFromHardware"] = "02:00:5e:10:00:02";
    EXPECT_NE(PlatformInterface::GetMacFromHardware(), id) << "another card, another id";
    // Without an answer the middle part is left empty, which puts two underscores side by side;
    // the device id is still appended.
    bridge.answers.erase("getMacFromHardware");
    EXPECT_EQ(PlatformInterface::GetMacFromHardware(), "ANDROID__f00d");
}

TEST_F(PlatformInterfaceTest, TheOtherCallsGoToTheirMethods) {
    testsupport::ScriptedPlatformBridge bridge;
    // Only this method gets an answer. The other two are still recorded by the bridge, so the
    // order of calls can be checked for all three.
    bridge.answers["OpenBrowser"] = "browser says hi";
    PlatformInterface::OpenBrowser("https://example.org/");
    PlatformInterface::OpenUsbMidi();
    PlatformInterface::tryGetStoragePermission();
    std::vector<std::string> methods;
    for (const auto& c : bridge.calls) methods.push_back(c.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"OpenBrowser", "OpenUsbMidi", "tryGetStoragePermission"}));
    EXPECT_EQ(bridge.calls[0].args, std::vector<std::string>{"https://example.org/"});
    // What the bridge answers to OpenBrowser is written to the log as an ordinary message.
    EXPECT_TRUE(app.LogCapture().Contains(LogType::Log, "browser says hi"));
}

// A plain test without the fixture, because the language is an option given when the app is built
// and each case needs an app of its own.
TEST(PlatformInterfaceSystem, ChineseSystemFromTheSystemLanguage) {
    // Letter case and the separator after "zh" do not matter, and "zh" alone is enough. A lone "z"
    // and an empty language must give false without reading past their end.
    const std::pair<const char*, bool> cases[] = {
        {"zh-CN", true},  {"zh_TW", true}, {"zh", true}, {"ZH-Hant", true},
        {"en-US", false}, {"ja", false},   {"z", false}, {"", false},
    };
    for (const auto& [language, chinese] : cases) {
        SCOPED_TRACE(language);
        testsupport::TestAppOptions o;
        o.systemLanguage = language;
        testsupport::TestApp app(o);
        EXPECT_EQ(PlatformInterface::IsChineseSystem(), chinese);
    }
}

TEST_F(PlatformInterfaceTest, MessagesReachTheNamedReceiverOnTheMainThread) {
    Loom::Initialize();
    testsupport::ScriptedPlatformBridge bridge;
    std::vector<std::string> got;
    // The test's own thread steps the app, so it is the one on which the handlers are expected to
    // run.
    const auto mainThread = std::this_thread::get_id();
    bool onMain = true;
    // The handlers hold references to got and onMain, so the receiver has to be unregistered
    // before these locals go out of scope.
    PlatformInterface::RegisterReceiver(
        "Input_Bluetooth",
        {{"OnBleDiscoverDevice",
          [&](const std::string& text) {
              got.push_back("discover:" + text);
              onMain = onMain && std::this_thread::get_id() == mainThread;
          }},
         {"OnBleConnected", [&](const std::string& text) { got.push_back("connected:" + text); }}});

    // Sends from a second thread, as a platform callback may: two messages that can be delivered,
    // one with an unknown method and one with an unknown receiver.
    std::thread platform([&] {
        bridge.SendMessage("Input_Bluetooth", "OnBleDiscoverDevice", "AeroBand|11:22");
        bridge.SendMessage("Input_Bluetooth", "OnBleConnected", "");
        bridge.SendMessage("Input_Bluetooth", "OnNoSuchMethod", "x");
        bridge.SendMessage("Input_Nowhere", "OnBleConnected", "x");
    });
    // After the join all four messages have been sent, and got can be read here without a race.
    platform.join();
    EXPECT_TRUE(got.empty());  // nothing runs on the platform's thread
    app.Step(0.01);
    // The order of sending is kept, and an empty text is delivered like any other.
    EXPECT_EQ(got, (std::vector<std::string>{"discover:AeroBand|11:22", "connected:"}));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(app.LogCapture().Contains(
        LogType::Warning, "Platform message for unknown method Input_Bluetooth.OnNoSuchMethod dropped"));
    EXPECT_TRUE(app.LogCapture().Contains(
        LogType::Warning, "Platform message for unknown object Input_Nowhere dropped: OnBleConnected"));

    // A message queued before the receiver went away is dropped, not delivered to it.
    bridge.SendMessage("Input_Bluetooth", "OnBleConnected", "late");
    PlatformInterface::UnregisterReceiver("Input_Bluetooth");
    app.Step(0.01);
    // The receiver is looked up when the message is delivered, not when it is sent, so the late
    // one finds nobody and the count stays at two.
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(PlatformInterfaceTest, DesktopBrowserOpensOnlyWebAddresses) {
    DesktopFixture desktop(app.Dir());
    // The interface gets a bare pointer while the fixture keeps ownership, so the fixture must
    // live as long as calls go through it.
    PlatformInterface::Install(desktop.bridge.get());
    struct Case {
        const char* url;
        bool opened;
    };
    // The scheme is matched without regard to letter case. Refused are other schemes, an address
    // with nothing after the slashes, blanks and line breaks inside it, and a leading dash, which
    // a command-line program could take for an option.
    const Case cases[] = {
        {"https://example.org/update?v=2", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"-https://example.org", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        desktop.launched.clear();
        app.LogCapture().Clear();
        PlatformInterface::OpenBrowser(c.url);
        if (c.opened) {
            ASSERT_EQ(desktop.launched.size(), 1u);
            // The address is an argument of its own and is passed on unchanged, capital letters
            // included; it is not joined into a command text.
            EXPECT_EQ(desktop.launched[0], (std::vector<std::string>{"xdg-open", c.url}));
            EXPECT_TRUE(app.LogCapture().Contains(LogType::Log, "launched"));
        } else {
            EXPECT_TRUE(desktop.launched.empty());
            // The log writes the refused address out safely: a line break as a backslash and n.
            EXPECT_TRUE(app.LogCapture().Contains(
                LogType::Warning, std::string("OpenBrowser refused, not an http or https address: ") +
                                      engine::SafeText(c.url)));
        }
    }
}

TEST_F(PlatformInterfaceTest, DesktopUpdateOnlyShowsTheDownloadPage) {
    DesktopFixture desktop(app.Dir());
    PlatformInterface::Install(desktop.bridge.get());
    const std::pair<const char*, bool> cases[] = {
        {"https://dl.example/app.apk", true},
        {"ftp://dl.example/app.apk", false},
        {"", false},
    };
    for (const auto& [url, opened] : cases) {
        SCOPED_TRACE(url);
        desktop.launched.clear();
        app.LogCapture().Clear();
        // A usable maxVer is needed, or StartUpdate would stop before it reached the bridge and
        // the address would never be examined.
        services.online.ClientConfig() = {{"maxVer", "2.1.3"}, {"updatePackageUrl", url}};
        Common::StartUpdate(true);
        if (opened) {
            ASSERT_EQ(desktop.launched.size(), 1u);
            // Element 0 is the program to run, element 1 the address taken from the request's
            // mDownloadUrl.
            EXPECT_EQ(desktop.launched[0][1], url);
        } else {
            EXPECT_TRUE(desktop.launched.empty());
            EXPECT_TRUE(
                app.LogCapture().Contains(LogType::Log, "App updates are not available on this system"));
        }
    }
    // A request that is not JSON at all.
    desktop.launched.clear();
    // Called directly, because StartUpdate builds its request from JSON values and could not
    // produce such a text.
    PlatformInterface::AndroidAppUpdate("{not json");
    EXPECT_TRUE(desktop.launched.empty());
}

TEST_F(PlatformInterfaceTest, DesktopAnswersStorageAndRefusesTheRestOncePerMethod) {
    DesktopFixture desktop(app.Dir());
    auto& bridge = *desktop.bridge;
    // The desktop has no separate external storage, so the answer is the app's own storage root.
    EXPECT_EQ(bridge.Call("getExternalStorage", {""}), app.StorageRoot().generic_string());
    // Cleared after the storage call, so the lines counted below come from the refused methods
    // alone.
    app.LogCapture().Clear();
    // Six calls give two log lines: the refusal is logged the first time for each method, while
    // every call still returns no value.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bridge.Call("OpenUsbMidi", {}), std::nullopt);
        EXPECT_EQ(bridge.Call("tryGetStoragePermission", {}), std::nullopt);
    }
    const auto lines = app.LogCapture().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Platform method OpenUsbMidi is not available on this system");
    EXPECT_EQ(lines[1].text, "Platform method tryGetStoragePermission is not available on this system");
}

TEST_F(PlatformInterfaceTest, DesktopHardwareAddressIsTheFirstRealInterface) {
    const auto& dir = app.Dir();
    DesktopFixture desktop(dir);
    auto& bridge = *desktop.bridge;
    // The "?" tells an unavailable method apart from one that answers with an empty text.
    auto mac = [&] { return bridge.Call("getMacFromHardware", {""}).value_or("?"); };

    EXPECT_EQ(mac(), "");  // no interfaces, no machine id: empty, not a crash

    testsupport::WriteFile(dir / "machine-id", "0123456789abcdef0123456789abcdef\n");
    const std::string derived = mac();
    // Six pairs of hex digits and five colons: 12 + 5 = 17, the form of a real address.
    EXPECT_EQ(derived.size(), 17u);
    EXPECT_TRUE(std::count(derived.begin(), derived.end(), ':') == 5);
    EXPECT_EQ(derived, mac());  // stable

    // Interfaces with an all-zero address are passed over, as is unreadable text. wlan0 and zz9
    // both have a usable address, and wlan0 comes first by name.
    testsupport::WriteFile(dir / "net/lo/address", "00:00:00:00:00:00\n");
    testsupport::WriteFile(dir / "net/enp0s3/address", "00:00:00:00:00:00\n");
    testsupport::WriteFile(dir / "net/wlan0/address", "3C:22:FB:01:02:03\n");
    testsupport::WriteFile(dir / "net/wwan0/address", "garbage");
    testsupport::WriteFile(dir / "net/zz9/address", "02:00:00:00:00:09\n");
    // The real address now takes precedence over the one derived from the machine id, and it is
    // returned in lower case. The same bridge sees the new files, so the earlier answer was not
    // kept.
    EXPECT_EQ(mac(), "3c:22:fb:01:02:03");
}

TEST_F(PlatformInterfaceTest, DesktopDeviceIdIsStableAndDoesNotRevealTheMachineId) {
    const auto& dir = app.Dir();
    {
        // This first part runs without a machine-id file, so the id has to come from elsewhere and
        // be stored in the preferences to stay the same.
        DesktopFixture desktop(dir);
        const std::string id = desktop.bridge->DeviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id, DesktopFixture(dir).bridge->DeviceUniqueIdentifier());       // same in a second bridge
        EXPECT_EQ(id, app.Runtime().Prefs().GetString("DeviceUniqueIdentifier"));  // kept across starts
    }
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    testsupport::WriteFile(dir / "machine-id", machineId + "\n");
    // A new bridge, so nothing the first one may hold in memory plays a part now that the
    // machine-id file exists.
    DesktopFixture desktop(dir);
    const std::string id = desktop.bridge->DeviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // Both texts have 32 characters, so the length alone would not show that the machine id had
    // been handed out as it is.
    EXPECT_NE(id, machineId);
    EXPECT_EQ(id, DesktopFixture(dir).bridge->DeviceUniqueIdentifier());
}

}  // namespace
