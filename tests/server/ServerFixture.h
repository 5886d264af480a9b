// An in-process local game server on 127.0.0.1, port 0, with a temporary data folder, and the
// logins that most server tests start with.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/GameServer.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "server/ServerTestClient.h"
#include "support/TestApp.h"

namespace servertest {

constexpr const char* kKey = "TestKey-16-bytes";

// One package with two songs, for the package push and the song ids of results.
nlohmann::ordered_json DemoPackages();

class ServerFixture : public ::testing::Test {
protected:
    // Defaults with the test key and the demo packages, changed by `tweak`, then started.
    void StartServer(const std::function<void(ServerSettings&)>& tweak = {});
    // Starts with these settings on that port (0 picks a free one), on the folder's database.
    void StartServerWith(ServerSettings settings, int port = 0);
    // Stops the server and starts it again on the same port, with its settings and database.
    void RestartServer();
    void TearDown() override;

    // A connected client, from the loopback address `from` when one is given.
    std::unique_ptr<ServerTestClient> NewClient(const char* from = nullptr);
    // Logs in with that device id (and mobile number); the Login reply's "result" (the account
    // data). With `reply`, the whole reply goes there.
    nlohmann::json Login(ServerTestClient& client, const std::string& uuid, const std::string& mobile = "",
                         nlohmann::json* reply = nullptr);
    // A request of `func` with the user id and token of an account.
    static nlohmann::json Request(const std::string& func, const nlohmann::json& account,
                                  const char* uidKey = "userId");

    std::filesystem::path DatabasePath() const { return m_Dir / ServerSettings::databaseName; }

    testsupport::TempDir m_Dir;
    std::unique_ptr<ServerStore> m_Store;
    std::unique_ptr<GameServer> m_Server;
};

}  // namespace servertest
