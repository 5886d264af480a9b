// One HTTP GET whose body streams into a file, on libcurl's multi interface: Poll() does what the
// network allows at that moment and never waits, so a frame that polls is never held up by it.
// Only http and https are fetched. A redirect is followed only while it stays on the first address's
// host or goes to https, and the Referer goes only to that host. A connect that takes too long, a
// transfer that stalls, one that stays slower than a least average rate or passes its deadline, and
// a body larger than allowed end it as a failure; the owner may cancel it at any time.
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
        std::string referer;  // sent as "Referer" when not empty, to the first address's host only
        double connectTimeout_s = 30;
        // Fewer than one byte a second for this long ends the transfer.
        double stallTimeout_s = 60;
        // A body beyond this many bytes is cut off as a failure.
        int64_t maxBodyBytes = int64_t{2} << 30;
        int maxRedirects = 5;
        // The whole transfer, redirects included, ends as a failure after this long; 0: never.
        double deadline_s = 0;
        // Once rateGrace_s has passed, fewer body bytes a second than this on average since the start
        // end the transfer; 0: no least rate.
        double minAverageRate = 0;
        double rateGrace_s = 30;
    };

    enum class Status { Running, Succeeded, Failed };
    // Why a request failed, for a text in the player's language.
    enum class EFailure {
        None,
        Connect,    // no connection, or the name does not resolve
        Status,     // the server answered with an error status (ResponseCode())
        Broken,     // the connection broke off before the body was whole
        Stalled,    // nothing arrived for the stall time, or the connect took too long
        TooSlow,    // slower than the least average rate
        Deadline,   // the whole transfer took longer than its deadline
        TooLarge,   // the body is larger than allowed
        Redirect,   // a redirect that leaves the host, too many of them, or one without a target
        Write,      // the body file could not be written (WriteErrno())
        Cancelled,  // Cancel()
        Other,
    };

    // Starts the request; the body goes into bodyFile, which is created or emptied at once. A file
    // that cannot be created fails the request before anything is sent (WriteFailed()).
    HttpRequest(const std::string& url, const std::filesystem::path& bodyFile, const Options& options);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Moves the transfer on without waiting. Main thread (or whichever thread owns the request).
    void Poll();
    // Ends a running transfer as a failure (EFailure::Cancelled) and lets its connection go.
    void Cancel();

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
    EFailure Failure() const { return m_Failure; }
    // The final answer's Content-Type, empty when it gave none.
    const std::string& ContentType() const { return m_ContentType; }
    // The first bytes of the body (at most 16), to tell what the server sent.
    const std::string& BodyStart() const { return m_BodyStart; }

    // Whether a redirect from `from` to `to` may be followed: to the same host (never from https down
    // to http), or to https anywhere. Both absolute http or https addresses.
    static bool RedirectAllowed(const std::string& from, const std::string& to);
    // Whether two addresses name the same host (any case, any port).
    static bool SameHost(const std::string& a, const std::string& b);

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    size_t Write(const char* data, size_t bytes);
    // A redirect answer has arrived: the next hop starts, or the request fails.
    void FollowRedirect();
    // Whether the time checks still let the transfer go on; a failure when not.
    bool InTime();
    void Finish(bool ok, std::string error, EFailure failure = EFailure::None);

    struct Handles;
    std::unique_ptr<Handles> m_Handles;
    std::FILE* m_File = nullptr;
    std::string m_FirstUrl;
    std::string m_Url;
    std::string m_Referer;
    int m_MaxRedirects = 0;
    int m_Redirects = 0;
    double m_Deadline_s = 0;
    double m_MinAverageRate = 0;
    double m_RateGrace_s = 0;
    double m_Started_s = 0;
    int64_t m_MaxBody = 0;
    int64_t m_Received = 0;
    int64_t m_Discarded = 0;  // bodies of redirect answers
    std::string m_ContentType;
    std::string m_BodyStart;
    EFailure m_Failure = EFailure::None;
    long m_ResponseCode = 0;
    bool m_TooLarge = false;
    int m_WriteErrno = 0;
    Status m_Status = Status::Running;
    std::string m_Error;
};

}  // namespace engine
