// One HTTP GET whose body streams into a file, on libcurl's multi interface: Poll() does what the
// network allows at that moment and never waits, so a frame that polls is never held up by it.
// Only http and https are fetched, also through redirects; a connect that takes too long, a transfer
// that stalls and a body larger than allowed end it as a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class HttpRequest {
public:
    struct Options {
        std::string referer;  // sent as "Referer" when not empty
        double connectTimeout_s = 30;
        // Fewer than one byte a second for this long ends the transfer.
        double stallTimeout_s = 60;
        // A body beyond this many bytes is cut off as a failure.
        int64_t maxBodyBytes = int64_t{2} << 30;
        int maxRedirects = 5;
    };

    enum class Status { Running, Succeeded, Failed };

    // Starts the request; the body goes into bodyFile, which is created or emptied at once. A file
    // that cannot be created fails the request before anything is sent (WriteFailed()).
    HttpRequest(const std::string& url, const std::filesystem::path& bodyFile, const Options& options);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Moves the transfer on without waiting. Main thread (or whichever thread owns the request).
    void Poll();

    Status GetStatus() const { return m_Status; }
    bool Finished() const { return m_Status != Status::Running; }
    // Body bytes received (and written) so far.
    int64_t BytesReceived() const { return m_Received; }
    // The final HTTP status, 0 before one arrived.
    long ResponseCode() const { return m_ResponseCode; }
    // What went wrong, in the HTTP client's words; empty while running and after a success.
    const std::string& Error() const { return m_Error; }
    // The body file could not be written: the errno of the failure (ENOSPC for a full disk), else 0.
    int WriteErrno() const { return m_WriteErrno; }

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    size_t Write(const char* data, size_t bytes);
    void Finish(bool ok, std::string error);

    struct Handles;
    std::unique_ptr<Handles> m_Handles;
    std::FILE* m_File = nullptr;
    int64_t m_MaxBody = 0;
    int64_t m_Received = 0;
    long m_ResponseCode = 0;
    bool m_TooLarge = false;
    int m_WriteErrno = 0;
    Status m_Status = Status::Running;
    std::string m_Error;
};

}  // namespace engine
