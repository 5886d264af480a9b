// The game-server client with what its tests need around it: a test runtime with the fake clock,
// recording screens and client hooks, a scripted platform bridge, and a main thread stepped by the
// test while the socket threads run. Every wait is bounded.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Preferences.h"
#include "net/NetworkOnlineServices.h"
#include "net/StartGameRequest.h"
#include "support/RecordingNetworkHooks.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPlatformBridge.h"
#include "support/TestApp.h"

namespace testsupport {

class NetworkClientRig {
public:
    // `key`: the frame key both sides use.
    explicit NetworkClientRig(const std::string& key);
    ~NetworkClientRig();
    NetworkClientRig(const NetworkClientRig&) = delete;
    NetworkClientRig& operator=(const NetworkClientRig&) = delete;

    // The client on the application's root object, aimed at 127.0.0.1:port, not yet connected.
    void CreateNetwork(int port);
    // Creates the client, connects and runs the login through to the answered update check.
    void LoginAndConfigure(int port);

    // One frame of the main thread, as the application root drives it.
    void Frame(double dt);
    // Frames of dt until `done`; false after 10 s of real time.
    bool PumpUntil(const std::function<bool()>& done, double dt = 0.005);
    // Frames for a while of real time, the fake clock standing still: lets late messages arrive.
    void Settle(std::chrono::milliseconds wait = std::chrono::milliseconds(200));

    bool Logged(std::string_view part);
    // The dialog at `index` is a one-button box of the default size with these texts.
    void ExpectDialog(size_t index, const char* titleKey, const std::string& des);
    // The update routine's requests to the platform, oldest first.
    std::vector<nlohmann::json> UpdateRequests() const;
    // A song start of a chart written to the test folder (bytes "abc"), song "PackA/Song 1".
    StartGameRequest Song(const std::string& chart, bool isPK = false, bool isPhotobomb = false);

    RecordingScreens& screens() { return services.screens; }
    engine::PreferenceStore& prefs() { return app.Runtime().Prefs(); }

    ScriptedPlatformBridge bridge;
    RecordingServices services;
    NetworkOnlineServices online;
    RecordingNetworkHooks hooks;
    TestApp app;
};

}  // namespace testsupport
