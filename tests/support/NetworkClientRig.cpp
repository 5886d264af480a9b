// Set-up, stepping and checks of the client tests.
#include "support/NetworkClientRig.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "net/AESHelper.h"
#include "net/Network.h"
#include "net/UserData.h"

namespace testsupport {

using namespace std::chrono_literals;

// Runs the game-server client against a test server, with the main thread stepped by hand while
// sockets work in real time. The constructor puts the key, services, hooks and bridge answers in
// place before CreateNetwork adds the client. LoginAndConfigure builds on that, and PumpUntil and
// Settle both repeat Frame. Much of this state is process-wide, so two rigs must not live at once.
NetworkClientRig::NetworkClientRig(const std::string& key) {
    AESHelper::SetKey(0, key);
    UserData::Reset();
    AppServices::Install(&online);
    Network::Install(&hooks);
    Loom::Initialize();
    bridge.answers["getMacFromHardware"] = "aa:bb:cc:dd:ee:ff";
    bridge.deviceId = "device-1";
    app.Runtime().CreateObject("Language").AddComponent<Language>();
}

NetworkClientRig::~NetworkClientRig() {
    // The client goes first, while its hooks and key are still installed. There is no such object
    // when the test never called CreateNetwork.
    if (auto* root = app.Runtime().Find("AppManager")) app.Runtime().Destroy(*root);
    Network::Install(nullptr);
    AESHelper::ClearKeys();
    AppConst::GameSrvPort = 8714;
    UserData::Reset();
}

void NetworkClientRig::CreateNetwork(int port) {
    // The address is set before the component is added, so the client finds it from its first
    // step.
    AppConst::GameSrvHost = "127.0.0.1";
    AppConst::GameSrvPort = port;
    app.Runtime().CreateObject("AppManager").AddComponent<Network>();
}

void NetworkClientRig::LoginAndConfigure(int port) {
    CreateNetwork(port);
    AppServices::Online().Connect();
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(PumpUntil([] { return AppServices::Online().LoginWorkflowIsDone(); }));
    ASSERT_TRUE(PumpUntil([] { return !Network::m_ForceExit; }));
}

void NetworkClientRig::Frame(double dt) {
    // The fake clock moves first, then AppTime takes it over, so FixedUpdate runs with this
    // frame's time.
    app.Step(dt);
    AppTime::_Update();
    AppServices::Online().FixedUpdate();
}

bool NetworkClientRig::PumpUntil(const std::function<bool()>& done, double dt) {
    // The limit is real time because socket threads do not follow the fake clock. With 1 ms sleeps
    // and the default dt, at most about 50 s of fake time pass in it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The condition is tested before each frame, so one that already holds runs no frame.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        Frame(dt);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void NetworkClientRig::Settle(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        // A zero step lets messages be handled without moving the fake clock towards any timeout.
        Frame(0);
        std::this_thread::sleep_for(1ms);
    }
}

bool NetworkClientRig::Logged(std::string_view part) {
    for (const auto& line : app.LogCapture().Lines()) {
        if (line.text.find(part) != std::string::npos) return true;
    }
    return false;
}

void NetworkClientRig::ExpectDialog(size_t index, const char* titleKey, const std::string& des) {
    // Stops here when the dialog is absent, before the index below is used.
    ASSERT_GT(screens().dialogs.size(), index);
    const auto& d = screens().dialogs[index];
    EXPECT_EQ(d.title, Language::Get(titleKey));
    // If the table had no text for the key, two empty titles would pass the comparison above.
    EXPECT_FALSE(d.title.empty()) << titleKey << " is missing from the language table";
    EXPECT_EQ(d.des, des);
    EXPECT_EQ(d.type, MessageBoxType::Done);
    EXPECT_EQ(d.fontSize, 30);
}

std::vector<nlohmann::json> NetworkClientRig::UpdateRequests() const {
    std::vector<nlohmann::json> out;
    // A call without arguments or with malformed JSON throws, which fails the test.
    for (const auto& c : bridge.CallsOf("checkAppUpdate")) out.push_back(nlohmann::json::parse(c.args.at(0)));
    return out;
}

StartGameRequest NetworkClientRig::Song(const std::string& chart, bool isPK, bool isPhotobomb) {
    WriteFile(app.Dir() / chart, "abc");
    StartGameRequest request;
    request.song = StartGameSong{(app.Dir() / chart).string(), "PackA/Song 1", "Title 1", "Artist 1", ""};
    request.isPK = isPK;
    request.isPhotobomb = isPhotobomb;
    request.runConfig = 42;
    return request;
}

}  // namespace testsupport
