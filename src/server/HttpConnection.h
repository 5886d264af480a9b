// One connection of the web port on the event loop: reads one request head within its time and
// size, answers it (a file as its body, or an error status) and closes. Everything runs on the
// socket's strand; CloseSoon may be called from any thread.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace server {

class HttpFileServer;

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    static constexpr size_t maxHead = 8192;
    static constexpr auto headTimeout = std::chrono::seconds(10);
    // A client that takes no part of a chunk for this long is dropped.
    static constexpr auto sendTimeout = std::chrono::seconds(30);

    HttpConnection(asio::ip::tcp::socket socket, std::shared_ptr<HttpFileServer> server);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void Start();
    void CloseSoon();

private:
    void Read();
    void OnRead(std::error_code ec, size_t count);
    void Answer(const std::string& head);
    void Refuse(int status, const std::string& reason);
    void Send(std::string bytes, bool more);
    void SendChunk();
    void ArmDeadline(std::chrono::steady_clock::duration after);
    void Close();

    asio::ip::tcp::socket m_Socket;
    asio::steady_timer m_Deadline;
    std::shared_ptr<HttpFileServer> m_Server;
    std::string m_In;
    char m_ReadBuffer[4096] = {};
    std::string m_Out;
    std::FILE* m_File = nullptr;
    uint64_t m_Left = 0;
    bool m_Closed = false;
};

}  // namespace server
