// Reading one request and sending its answer.
#include "server/HttpConnection.h"

#include <exception>
#include <system_error>

#include "engine/Log.h"
#include "server/HttpFileServer.h"
#include "server/HttpRequestHead.h"

namespace server {

namespace {

// Carries one connection from Start to Close as a chain of asynchronous steps, each begun by the
// completion of the one before. Read and OnRead gather bytes in m_In until the blank line, Answer
// turns them into a file or a refusal, and Send writes m_Out, then asks SendChunk for more or
// closes. Each pending handler holds a shared pointer to the connection, so it lives as long as
// work is outstanding. A single timer, m_Deadline, guards first the head and then each write.
constexpr size_t kChunk = 64 * 1024;

// A status without a case here goes out with the 500 text, so a new one needs its own line.
const char* StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 431:
            return "Request Header Fields Too Large";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Internal Server Error";
    }
}

// `extra` is empty or whole header lines, each ending in CRLF. The length is passed in because a
// HEAD answer announces the file's size without sending it.
std::string Head(int status, const std::string& type, uint64_t length, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra + "Connection: close\r\n\r\n";
}

}  // namespace

// m_Deadline takes its executor from m_Socket, not from the moved-from parameter, so m_Socket must
// stay declared before it.
HttpConnection::HttpConnection(asio::ip::tcp::socket socket, std::shared_ptr<HttpFileServer> server)
    : m_Socket(std::move(socket)), m_Deadline(m_Socket.get_executor()), m_Server(std::move(server)) {}

// Close already clears m_File; this covers a connection destroyed without it, as when its handlers
// are dropped unrun.
HttpConnection::~HttpConnection() {
    if (m_File) std::fclose(m_File);
}

void HttpConnection::Start() {
    asio::post(m_Socket.get_executor(), [self = shared_from_this()] {
        // Armed once before the first read and not again by Read, so a client sending one byte at
        // a time still has only headTimeout for the whole head.
        self->ArmDeadline(headTimeout);
        self->Read();
    });
}

void HttpConnection::CloseSoon() {
    asio::post(m_Socket.get_executor(), [self = shared_from_this()] { self->Close(); });
}

void HttpConnection::ArmDeadline(std::chrono::steady_clock::duration after) {
    m_Deadline.expires_after(after);
    // Setting a new expiry cancels the earlier wait, whose handler then gets an error and leaves
    // the connection open.
    m_Deadline.async_wait([self = shared_from_this()](std::error_code ec) {
        if (!ec) self->Close();
    });
}

void HttpConnection::Read() {
    m_Socket.async_read_some(
        asio::buffer(m_ReadBuffer), [self = shared_from_this()](std::error_code ec, size_t count) {
            try {
                self->OnRead(ec, count);
            } catch (const std::exception& e) {
                engine::Log::Exception(std::string("web: a request failed: ") + e.what());
                self->Close();
            }
        });
}

void HttpConnection::OnRead(std::error_code ec, size_t count) {
    if (m_Closed) return;
    if (ec) {
        Close();
        return;
    }
    m_In.append(m_ReadBuffer, count);
    const size_t end = m_In.find("\r\n\r\n");
    if (end == std::string::npos) {
        // Exactly maxHead bytes without a blank line still allow one more read, so the end can
        // turn up beyond the limit, say at byte 8195; the check further down refuses that.
        if (m_In.size() > maxHead) {
            Refuse(431, "the request head is too long");
        } else {
            Read();
        }
        return;
    }
    if (end + 4 > maxHead) {
        Refuse(431, "the request head is too long");
        return;
    }
    // Bytes behind the blank line are dropped here, so Parse sees the head alone.
    Answer(m_In.substr(0, end + 4));
}

void HttpConnection::Answer(const std::string& text) {
    const HttpRequestHead head = HttpRequestHead::Parse(text);
    if (head.status != 0) {
        Refuse(head.status, head.reason);
        return;
    }
    std::string path;
    if (!HttpRequestHead::DecodePath(head.target, path)) {
        Refuse(400, "a broken escape in the path");
        return;
    }
    // Parse let through only targets starting with '/', and decoding keeps that character, so
    // substr(1) is in range.
    const auto file = m_Server->Resolve(path.substr(1));
    std::error_code ec;
    const uint64_t size = file ? std::filesystem::file_size(*file, ec) : 0;
    if (file && !ec) m_File = std::fopen(file->c_str(), "rb");
    if (!m_File) {
        Refuse(404, "no such package");
        return;
    }
    // With nothing left to send, a HEAD request and an empty file both end after the head.
    m_Left = head.method == "HEAD" ? 0 : size;
    Send(Head(200, "application/zip", size), m_Left > 0);
}

void HttpConnection::Refuse(int status, const std::string& reason) {
    const std::string body = reason + "\n";
    const std::string extra = status == 405 ? "Allow: GET, HEAD\r\n" : "";
    Send(Head(status, "text/plain; charset=utf-8", body.size(), extra) + body, false);
}

void HttpConnection::Send(std::string bytes, bool more) {
    // The write only refers to the bytes, so they stay in m_Out until it completes, and one Send
    // must finish before the next.
    m_Out = std::move(bytes);
    ArmDeadline(sendTimeout);
    asio::async_write(m_Socket, asio::buffer(m_Out),
                      [self = shared_from_this(), more](std::error_code ec, size_t) {
                          // The deadline or CloseSoon may have closed the connection while this
                          // completion was queued.
                          if (ec || self->m_Closed) {
                              self->Close();
                          } else if (more) {
                              self->SendChunk();
                          } else {
                              // Everything is out: the client reads it before the close.
                              std::error_code ignored;
                              self->m_Socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                              self->Close();
                          }
                      });
}

void HttpConnection::SendChunk() {
    // A file of 150000 bytes goes out as 65536, 65536 and 18928. A file that has grown is sent
    // only up to the announced size.
    std::string chunk(static_cast<size_t>(std::min<uint64_t>(m_Left, kChunk)), '\0');
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), m_File);
    if (n == 0) {
        // The file became shorter than announced: the client sees the cut.
        Close();
        return;
    }
    chunk.resize(n);
    m_Left -= n;
    Send(std::move(chunk), m_Left > 0);
}

void HttpConnection::Close() {
    // Several paths can end here for one connection; only the first does the work.
    if (m_Closed) return;
    m_Closed = true;
    std::error_code ec;
    m_Deadline.cancel();
    m_Socket.close(ec);
    if (m_File) {
        std::fclose(m_File);
        m_File = nullptr;
    }
    // Comes last because Stop waits for this report: by then the socket and the file are closed.
    m_Server->Closed(this);
}

}  // namespace server
