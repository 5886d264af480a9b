// The in-process server of the server tests.
#include "server/ServerFixture.h"

namespace servertest {

nlohmann::ordered_json DemoPackages() {
    return nlohmann::ordered_json::parse(R"({"folderList":[{
        "folderid":7,"folderPath":"rock","folderName":"Rock","folderZipPath":"https://example.invalid/rock.zip",
        "uploadTime":"2024-01-02 03:04:05","genre":"Rock","isAppleAudit":0,"size":1048576,"level":3,"order":2,
        "no_intro":1,"songList":[{"song_id":701,"title":"Thunder","songPath":"rock/thunder"},
                                 {"song_id":702,"title":"Rain","songPath":"rock/rain"}]}]})");
}

// `tweak` runs after the demo packages and the web port are set, so a test can override those as
// well as the defaults. The game port is not taken from the settings: StartServerWith gets its
// default of 0.
void ServerFixture::StartServer(const std::function<void(ServerSettings&)>& tweak) {
    ServerSettings settings = ServerSettings::Defaults(kKey);
    settings.songPackages = DemoPackages();
    settings.gameSrvWebPort = 0;
    if (tweak) tweak(settings);
    StartServerWith(std::move(settings));
}

void ServerFixture::StartServerWith(ServerSettings settings, int port) {
    std::string error;
    // A store that is already open is kept, which is how a restarted server gets the same data.
    // The server holds on to what it is given here by reference, so m_Store must outlive m_Server.
    if (!m_Store) m_Store = ServerStore::Open(DatabasePath(), error);
    ASSERT_TRUE(m_Store) << error;
    m_Server = std::make_unique<GameServer>(std::move(settings), *m_Store);
    ASSERT_TRUE(m_Server->Start("127.0.0.1", port, error)) << error;
    // With port 0 the system picks the number, so clients must ask the server for it, as NewClient
    // does.
    ASSERT_GT(m_Server->Port(), 0);
}

// Settings and port are copied out before the server is destroyed, since both come from it. The
// store stays open across the restart.
void ServerFixture::RestartServer() {
    ASSERT_TRUE(m_Server);
    ServerSettings settings = m_Server->Settings();
    const int port = m_Server->Port();
    m_Server->Stop();
    m_Server.reset();
    StartServerWith(std::move(settings), port);
}

// The server goes before the store it was built on. The check for null covers a test that never
// started a server or whose start failed early.
void ServerFixture::TearDown() {
    if (m_Server) m_Server->Stop();
    m_Server.reset();
    m_Store.reset();
}

std::unique_ptr<ServerTestClient> ServerFixture::NewClient(const char* from) {
    auto client = std::make_unique<ServerTestClient>(m_Server->Port(), kKey, from);
    EXPECT_TRUE(client->Connected());
    return client;
}

// A failed login is reported and gives an empty object instead of stopping the test. Request then
// turns that object into user id 0 and an empty token.
nlohmann::json ServerFixture::Login(ServerTestClient& client, const std::string& uuid,
                                    const std::string& mobile, nlohmann::json* whole) {
    const nlohmann::json login = {{"func", "Login"},        {"product", "Chipfall"}, {"version", "010"},
                                  {"platform", "ANDROID"},  {"UUID", uuid},          {"mobile", mobile},
                                  {"channel", "Ch_Normal"}, {"appID", "chipfall"},   {"language", "en"}};
    const auto reply = client.Ask(login);
    if (!reply || reply->value("status", "") != "ok") {
        ADD_FAILURE() << "login failed: " << (reply ? reply->dump() : "no reply");
        return nlohmann::json::object();
    }
    if (whole) *whole = *reply;
    // This message has to be taken off the socket here. Left unread, it would be returned by the
    // next Ask as if it were the reply to that request.
    const auto push = client.Read();  // the package tree that follows every login
    EXPECT_TRUE(push && push->value("func", "") == "SongPackageInfoRsp");
    return (*reply)["result"];
}

// `uidKey` is a parameter because the name of the user id member can differ between requests. The
// token member keeps one name.
nlohmann::json ServerFixture::Request(const std::string& func, const nlohmann::json& account,
                                      const char* uidKey) {
    return {{"func", func}, {uidKey, account.value("uid", 0)}, {"token", account.value("token", "")}};
}

}  // namespace servertest
