// The web port of the local server: strict request heads, files only below the package folder, and
// the package tree that names the archives there.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "server/HttpRequestHead.h"
#include "server/ServerFixture.h"

using servertest::ServerFixture;

namespace {

// A connection to the loopback port, from the loopback address `from` when one is given; -1 when
// none could be made.
int Connect(int port, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closes the connection within `wait`, without sending anything.
bool ClosedByServer(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    // A timeout means the connection is still open. With a wait of 0 this only looks at the
    // present state.
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    char byte;
    // Only a result of 0, the peer's orderly close, counts. A received byte gives 1 and an error
    // such as a reset gives -1, and both yield false.
    return ::recv(fd, &byte, 1, 0) == 0;
}

// One request sent whole on a fresh connection; everything the server sends until it closes.
std::string Exchange(int port, const std::string& request, const char* from = nullptr) {
    const int fd = Connect(port, from);
    // This text can never equal an expected status line, so a failed connection shows up as a
    // readable mismatch.
    if (fd < 0) return "no connection";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    char buffer[4096];
    // Reads until the server closes, so it depends on the server ending the connection after one
    // response; a connection kept open would block here.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

// The target goes into the request line unchanged, so callers must escape it themselves, and tests
// can send malformed paths on purpose.
std::string Get(int port, const std::string& target, const std::string& method = "GET",
                const char* from = nullptr) {
    return Exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", from);
}

// Without a line break, find gives npos and the whole text comes back, so "no connection" and an
// empty response pass through unchanged.
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

}  // namespace

// A status of 0 means the head was accepted; any other value is the HTTP status to refuse it with.
TEST(HttpRequestHead, ReadsOnlyPlainGetAndHeadRequests) {
    struct Case {
        const char* head;
        int status;
        const char* why;
    };
    // Most refused heads differ from an accepted one in a single point, so the status can be put
    // down to that point. Duplicate Host lines, folded lines and body headers are refused because
    // two readers of the same bytes could disagree on where the request ends or whom it is for.
    const Case cases[] = {
        {"GET /a.zip HTTP/1.1\r\nHost: x\r\n\r\n", 0, "a plain GET"},
        {"HEAD /a.zip?v=1 HTTP/1.0\r\n\r\n", 0, "HTTP/1.0 needs no Host; the query is dropped"},
        {"POST /a.zip HTTP/1.1\r\nHost: x\r\n\r\n", 405, "only GET and HEAD"},
        {"GET /a.zip HTTP/1.1\r\n\r\n", 400, "HTTP/1.1 without Host"},
        {"GET /a.zip HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400, "two Host lines"},
        {"GET /a.zip HTTP/2.0\r\nHost: x\r\n\r\n", 505, "another version"},
        {"GET http://x/a.zip HTTP/1.1\r\nHost: x\r\n\r\n", 400, "an absolute target"},
        {"GET  /a.zip HTTP/1.1\r\nHost: x\r\n\r\n", 400, "two spaces"},
        {"GET /a.zip HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", 400, "a folded line"},
        {"GET /a.zip HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n", 400, "a body"},
        {"GET /a.zip HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 400, "a chunked body"},
        {"GET /a.zip HTTP/1.1\r\nNo colon\r\n\r\n", 400, "a line without a colon"},
        {"GET /a\x7f.zip HTTP/1.1\r\nHost: x\r\n\r\n", 400, "a control byte in the target"},
    };
    for (const auto& c : cases) EXPECT_EQ(server::HttpRequestHead::Parse(c.head).status, c.status) << c.why;

    std::string out;
    // Three escapes become the three UTF-8 bytes of one character.
    EXPECT_TRUE(server::HttpRequestHead::DecodePath("/%E4%B8%AD.zip", out));
    EXPECT_EQ(out, "/中.zip");
    EXPECT_FALSE(server::HttpRequestHead::DecodePath("/a%2", out)) << "a cut escape";
    // A decoded NUL would end the name early in any C file call, so that the file opened is not
    // the one that was checked.
    EXPECT_FALSE(server::HttpRequestHead::DecodePath("/a%00b", out)) << "a NUL";
}

// The folder holds two real archives and a link, with the file it points to one level above. That
// outside file exists, so a 404 for it shows a refusal and not a mere absence.
TEST_F(ServerFixture, TheWebPortServesArchivesOnlyFromThePackageFolder) {
    const auto folder = m_Dir / "packages";
    testsupport::WriteFile(folder / "rock.zip", "PK-rock-bytes");
    testsupport::WriteFile(folder / "中文.zip", "PK-gbk");
    testsupport::WriteFile(m_Dir / "secret.txt", "secret");
    std::filesystem::create_symlink(m_Dir / "secret.txt", folder / "link.zip");
    StartServer([&](ServerSettings& s) { s.packageFolder = folder.string(); });
    const int port = m_Server->WebPort();
    ASSERT_GT(port, 0);
    ASSERT_NE(port, m_Server->Port());

    const std::string ok = Get(port, "/rock.zip");
    EXPECT_EQ(StatusLine(ok), "HTTP/1.1 200 OK");
    // 13 is the byte count of "PK-rock-bytes". HEAD has to report the same length even though it
    // sends no body.
    EXPECT_NE(ok.find("Content-Length: 13\r\n"), std::string::npos);
    EXPECT_TRUE(ok.ends_with("\r\n\r\nPK-rock-bytes"));
    const std::string head = Get(port, "/rock.zip", "HEAD");
    EXPECT_NE(head.find("Content-Length: 13\r\n"), std::string::npos);
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << "no body for HEAD";
    EXPECT_TRUE(Get(port, "/%E4%B8%AD%E6%96%87.zip").ends_with("PK-gbk")) << "escaped UTF-8 names";

    struct Case {
        std::string target;
        const char* status;
        const char* why;
    };
    // All of these give the same 404 as a missing file, so the answer does not tell what lies
    // outside the folder. In the escaped cases %2e is a dot and %5c a back slash, so the path has
    // to be checked after decoding; the link is caught only by looking at where it leads.
    const Case cases[] = {
        {"/missing.zip", "HTTP/1.1 404 Not Found", "no such file"},
        {"/../secret.txt", "HTTP/1.1 404 Not Found", "a climb out"},
        {"/%2e%2e/secret.txt", "HTTP/1.1 404 Not Found", "an escaped climb"},
        {"/..%5csecret.txt", "HTTP/1.1 404 Not Found", "a back slash"},
        {"/link.zip", "HTTP/1.1 404 Not Found", "a link that leaves the folder"},
        {"/", "HTTP/1.1 404 Not Found", "the folder itself"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusLine(Get(port, c.target)), c.status) << c.why;
    EXPECT_EQ(StatusLine(Get(port, "/rock.zip", "DELETE")), "HTTP/1.1 405 Method Not Allowed");
    // A single header value of 9000 bytes goes past what the server accepts as a head. It must
    // answer with a status instead of reading on without end.
    EXPECT_EQ(StatusLine(Exchange(
                  port, "GET /rock.zip HTTP/1.1\r\nHost: x\r\nX: " + std::string(9000, 'a') + "\r\n\r\n")),
              "HTTP/1.1 431 Request Header Fields Too Large");
}

// Links the two ports: the list sent over the game connection has to name addresses that the web
// port can serve.
TEST_F(ServerFixture, ThePackageTreeNamesTheArchivesOnTheWebPort) {
    const auto folder = m_Dir / "packages";
    testsupport::WriteFile(folder / "中文曲包.zip", std::string(1234, 'x'));
    StartServer([&](ServerSettings& s) {
        s.packageFolder = folder.string();
        // Sets the default package list explicitly, so the entries looked up below do not hang on
        // the fixture's own settings.
        s.songPackages = ServerSettings::Defaults(servertest::kKey).songPackages;
    });
    auto client = NewClient();
    auto reply = client->Ask({{"func", "Login"}, {"UUID", "device-a"}, {"version", "010"}});
    ASSERT_TRUE(reply);
    // The package list arrives unasked after the login reply, so it has to be read as a second
    // message.
    const auto push = client->Read();
    ASSERT_TRUE(push && (*push)["func"] == "SongPackageInfoRsp");
    // Keyed by path, so the checks do not depend on the order of the list.
    std::map<std::string, nlohmann::json> packages;
    for (const auto& p : (*push)["result"]["folderList"]) packages[p["folderPath"]] = p;
    // Must come before the lookups, since operator[] on a map would quietly insert a null entry
    // for a missing name.
    ASSERT_EQ(packages.count("中文曲包"), 1u);
    // The four characters take three UTF-8 bytes each, which gives twelve escapes in the address.
    EXPECT_EQ(packages["中文曲包"]["folderZipPath"],
              m_Server->WebAddress() + "%E4%B8%AD%E6%96%87%E6%9B%B2%E5%8C%85.zip");
    EXPECT_EQ(packages["中文曲包"]["size"], 1234);
    // The configured archive name stays on the server; the client gets only the finished address.
    EXPECT_FALSE(packages["中文曲包"].contains("zipFile"));
    EXPECT_EQ(packages["demo-pack"]["folderZipPath"], "")
        << "an archive that is not there offers no download";
}

// Uses several loopback addresses to show that the limit is counted per address, and that a place
// is given back when its connection ends.
TEST_F(ServerFixture, TheWebPortAdmitsOnlySoManyConnectionsFromOneAddress) {
    const auto folder = m_Dir / "packages";
    testsupport::WriteFile(folder / "rock.zip", "PK-rock-bytes");
    StartServer([&](ServerSettings& s) {
        s.packageFolder = folder.string();
        s.maxConnectionsPerAddress = 4;
    });
    const int port = m_Server->WebPort();
    // Idle connections that send nothing, up to the limit from one address.
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(Connect(port, "127.0.6.1"));
        ASSERT_GE(idle.back(), 0);
    }
    // Connecting still succeeds, because the system completes the handshake before the server
    // decides. The refusal can only be seen as a close afterwards.
    const int extra = Connect(port, "127.0.6.1");
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(ClosedByServer(extra, std::chrono::seconds(5))) << "one more from the same address";
    ::close(extra);
    // The newcomer was turned away, and no older connection was dropped to make room for it.
    for (const int fd : idle) EXPECT_FALSE(ClosedByServer(fd, std::chrono::milliseconds(0)));
    EXPECT_EQ(StatusLine(Get(port, "/rock.zip", "GET", "127.0.6.2")), "HTTP/1.1 200 OK")
        << "another address still downloads";

    // A connection that ends makes room for the next from its address.
    ::close(idle.back());
    idle.pop_back();
    std::string again;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The server notices the close in its own time, so early tries may still be refused and give
    // another status line. Retrying for up to five seconds avoids a fixed sleep, and the check
    // after the loop fails if no try got through.
    while ((again = StatusLine(Get(port, "/rock.zip", "GET", "127.0.6.1"))) != "HTTP/1.1 200 OK" &&
           std::chrono::steady_clock::now() < until) {
    }
    EXPECT_EQ(again, "HTTP/1.1 200 OK");
    for (const int fd : idle) ::close(fd);
}
