// libcurl easy handle on a multi handle of its own, polled without waiting.
#include "engine/io/HttpRequest.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "engine/Log.h"

namespace engine {

namespace {

// Downloads one http or https address into a file through libcurl, driven by repeated calls
// instead of a thread of its own. The constructor opens the file, sets up the handles and makes
// the first Poll; later Polls check the time limits, let curl move what data is ready and handle
// the outcome. Curl passes body data to OnBody and Write, whose counters and flags Poll then reads
// to name the failure. A redirect restarts the same handle on the next address. Success, failure
// and cancellation end in Finish, which releases the connection, closes the file and fixes the
// status.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long Milliseconds(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(seconds * 1000); }

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A redirect answer's body is thrown away; one longer than this is not a redirect worth waiting for.
constexpr int64_t kMaxRedirectBody = 64 * 1024;

bool IsRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

struct Parts {
    std::string scheme;
    std::string host;
};

// The scheme and host of an absolute address, both lower case; none when it does not parse.
std::optional<Parts> SchemeAndHost(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Parts> out;
    char* scheme = nullptr;
    char* host = nullptr;
    // Without flags curl refuses an address that has no scheme, so "host/x" gives none.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        out = Parts{scheme, host};
        for (std::string* part : {&out->scheme, &out->host}) {
            std::transform(part->begin(), part->end(), part->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return out;
}

// Classifies what curl alone reports. Poll tests its own size and write flags first, so this sees
// the remaining results; a connect timeout and a stalled transfer both arrive as
// CURLE_OPERATION_TIMEDOUT and become Stalled.
HttpRequest::EFailure FailureOf(CURLcode result) {
    using F = HttpRequest::EFailure;
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return F::Connect;
        case CURLE_HTTP_RETURNED_ERROR:
            return F::Status;
        case CURLE_OPERATION_TIMEDOUT:
            return F::Stalled;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return F::Broken;
        case CURLE_FILESIZE_EXCEEDED:
            return F::TooLarge;
        case CURLE_WRITE_ERROR:
            return F::Write;
        default:
            return F::Other;
    }
}

}  // namespace

bool HttpRequest::SameHost(const std::string& a, const std::string& b) {
    const auto pa = SchemeAndHost(a);
    const auto pb = SchemeAndHost(b);
    return pa && pb && pa->host == pb->host;
}

// Moving to https is allowed from either scheme; http needs an http start on the same host. So
// http a to https b passes, while http a to http b and https a to http a are refused.
bool HttpRequest::RedirectAllowed(const std::string& from, const std::string& to) {
    const auto f = SchemeAndHost(from);
    const auto t = SchemeAndHost(to);
    if (!f || !t || (t->scheme != "http" && t->scheme != "https")) return false;
    if (t->scheme == "https") return true;
    return f->host == t->host && f->scheme == "http";
}

struct HttpRequest::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    // Curl wants an easy handle taken off its multi handle before either is cleaned up. Finish may
    // have cleared easy already, hence the tests.
    ~Handles() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
    }
};

HttpRequest::HttpRequest(const std::string& url, const std::filesystem::path& bodyFile,
                         const Options& options)
    : m_Handles(std::make_unique<Handles>()),
      m_FirstUrl(url),
      m_Url(url),
      m_Referer(options.referer),
      m_MaxRedirects(options.maxRedirects),
      m_Deadline_s(options.deadline_s),
      m_MinAverageRate(options.minAverageRate),
      m_RateGrace_s(options.rateGrace_s),
      m_Started_s(NowSeconds()),
      m_MaxBody(options.maxBodyBytes) {
    GlobalInit();
    m_File = std::fopen(bodyFile.c_str(), "wb");
    if (!m_File) {
        m_WriteErrno = errno;
        Finish(false, "cannot create " + bodyFile.string() + ": " + std::strerror(m_WriteErrno),
               EFailure::Write);
        return;
    }
    Handles& h = *m_Handles;
    h.multi = curl_multi_init();
    h.easy = curl_easy_init();
    if (!h.multi || !h.easy) {
        Finish(false, "the HTTP client could not be set up", EFailure::Other);
        return;
    }
    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Curl writes into this buffer during the transfer, so it lives in Handles and outlasts the
    // easy handle.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h.error);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each target is checked first.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // A status of 400 or more is a failure with the client's text, and no body is kept.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    // Zero selects curl's own default timeout, not an unlimited or immediate one.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(options.connectTimeout_s));
    // Less than 1 byte a second for the time below ends the transfer. That time is at least 1, as
    // 0 would switch the check off.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.stallTimeout_s < 1 ? 1 : options.stallTimeout_s));
    // Refused at once when the announced length is too large; the write check catches the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_MaxBody));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Chipfall/" CHIPFALL_VERSION);
    if (!options.referer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, options.referer.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
    // Curl keeps this pointer, so the object must stay at its address while the request runs.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(h.multi, e) != CURLM_OK) {
        Finish(false, "the HTTP request could not be started", EFailure::Other);
        return;
    }
    Poll();
}

void HttpRequest::Cancel() {
    if (m_Status != Status::Running) return;
    Finish(false, "the download was cancelled", EFailure::Cancelled);
}

// Calls Finish itself when a limit is passed, so the caller just stops on false. A limit of zero
// or less is off. With a minimum of 1000 bytes a second and a grace of 10 s, 15000 bytes after 20
// s average 750 and fail; after 9 s the rate is not yet tested.
bool HttpRequest::InTime() {
    const double elapsed = NowSeconds() - m_Started_s;
    if (m_Deadline_s > 0 && elapsed > m_Deadline_s) {
        Finish(false,
               "the transfer took longer than " + std::to_string(static_cast<long>(m_Deadline_s)) + " s",
               EFailure::Deadline);
        return false;
    }
    if (m_MinAverageRate > 0 && elapsed > m_RateGrace_s && elapsed > 0 &&
        static_cast<double>(m_Received) / elapsed < m_MinAverageRate) {
        Finish(false,
               "the transfer is slower than " + std::to_string(static_cast<long>(m_MinAverageRate)) +
                   " bytes a second",
               EFailure::TooSlow);
        return false;
    }
    return true;
}

void HttpRequest::FollowRedirect() {
    Handles& h = *m_Handles;
    char* location = nullptr;
    // Curl resolves a relative target against the current address; the string belongs to the
    // handle, so it is copied below.
    curl_easy_getinfo(h.easy, CURLINFO_REDIRECT_URL, &location);
    if (!location || location[0] == '\0') {
        Finish(false, "a redirect (" + std::to_string(m_ResponseCode) + ") without a target",
               EFailure::Redirect);
        return;
    }
    const std::string next = location;
    // With a maximum of 3 the fourth redirect fails; with 0 the first does.
    if (++m_Redirects > m_MaxRedirects) {
        Finish(false, "more than " + std::to_string(m_MaxRedirects) + " redirects", EFailure::Redirect);
        return;
    }
    // Testing the current hop matters: after http a and https b, a step back to http a would pass
    // against the first address but fails against the https one.
    if (!RedirectAllowed(m_Url, next) || !RedirectAllowed(m_FirstUrl, next)) {
        Finish(false, "a redirect to another host over plain http: " + next, EFailure::Redirect);
        return;
    }
    // The next hop's body starts the file again.
    if (std::fflush(m_File) != 0 || ::ftruncate(::fileno(m_File), 0) != 0) {
        m_WriteErrno = errno != 0 ? errno : EIO;
        Finish(false, std::string("writing the body failed: ") + std::strerror(m_WriteErrno),
               EFailure::Write);
        return;
    }
    std::rewind(m_File);
    m_Received = 0;
    m_BodyStart.clear();
    m_ResponseCode = 0;
    m_Url = next;
    // A finished easy handle must be removed and added again before curl runs it once more.
    curl_multi_remove_handle(h.multi, h.easy);
    curl_easy_setopt(h.easy, CURLOPT_URL, m_Url.c_str());
    // The referer goes to the first address's host only; null clears the one set earlier.
    const bool referer = !m_Referer.empty() && SameHost(m_FirstUrl, m_Url);
    curl_easy_setopt(h.easy, CURLOPT_REFERER, referer ? m_Referer.c_str() : nullptr);
    if (curl_multi_add_handle(h.multi, h.easy) != CURLM_OK) {
        Finish(false, "the HTTP request could not be started", EFailure::Other);
    }
}

HttpRequest::~HttpRequest() {
    // Curl goes first, so that no callback can reach a closed file.
    m_Handles.reset();
    if (m_File) std::fclose(m_File);
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* self) {
    // A C callback: nothing may leave it but its result.
    try {
        return static_cast<HttpRequest*>(self)->Write(data, size * count);
    } catch (const std::exception& e) {
        Log::Exception(std::string("HTTP body: ") + e.what());
    } catch (...) {
        Log::Exception("HTTP body: unknown error");
    }
    // Taking fewer bytes than offered makes curl end the transfer with CURLE_WRITE_ERROR.
    return 0;
}

size_t HttpRequest::Write(const char* data, size_t bytes) {
    long code = 0;
    curl_easy_getinfo(m_Handles->easy, CURLINFO_RESPONSE_CODE, &code);
    if (IsRedirect(code)) {
        // The count runs on across hops, so the limit covers the redirect bodies of the request
        // together.
        m_Discarded += static_cast<int64_t>(bytes);
        return m_Discarded > kMaxRedirectBody ? 0 : bytes;
    }
    // Tested before writing, so the file stays within the limit: with 900 of 1000 bytes received,
    // a block of 200 is refused whole.
    if (m_Received + static_cast<int64_t>(bytes) > m_MaxBody) {
        m_TooLarge = true;
        return 0;
    }
    if (bytes > 0 && std::fwrite(data, 1, bytes, m_File) != bytes) {
        m_WriteErrno = errno != 0 ? errno : EIO;
        return 0;
    }
    // Keeps the first 16 bytes, also when they come in pieces: after 10, the next block adds at
    // most 6.
    if (m_BodyStart.size() < 16) m_BodyStart.append(data, std::min(bytes, 16 - m_BodyStart.size()));
    m_Received += static_cast<int64_t>(bytes);
    return bytes;
}

void HttpRequest::Poll() {
    if (m_Status != Status::Running || !InTime()) return;
    Handles& h = *m_Handles;
    int running = 0;
    const CURLMcode rc = curl_multi_perform(h.multi, &running);
    if (rc != CURLM_OK) {
        Finish(false, curl_multi_strerror(rc), EFailure::Other);
        return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &m_ResponseCode);
        // Copied now, since msg is no longer valid once the easy handle is removed.
        const CURLcode result = msg->data.result;
        if (result == CURLE_OK && IsRedirect(m_ResponseCode)) {
            FollowRedirect();
            return;
        }
        // On failure the flags are tested before curl's own code, because a refused block and a
        // failed disk write both reach curl as the same write error.
        if (result == CURLE_OK) {
            char* type = nullptr;
            curl_easy_getinfo(h.easy, CURLINFO_CONTENT_TYPE, &type);
            if (type) m_ContentType = type;
            Finish(true, {});
        } else if (m_TooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            Finish(false, "the body is larger than the " + std::to_string(m_MaxBody) + " bytes expected",
                   EFailure::TooLarge);
        } else if (m_WriteErrno != 0) {
            Finish(false, std::string("writing the body failed: ") + std::strerror(m_WriteErrno),
                   EFailure::Write);
        } else if (m_Discarded > kMaxRedirectBody) {
            Finish(false,
                   "a redirect with a body of more than " + std::to_string(kMaxRedirectBody) + " bytes",
                   EFailure::Redirect);
        } else {
            Finish(false, h.error[0] != '\0' ? std::string(h.error) : std::string(curl_easy_strerror(result)),
                   FailureOf(result));
        }
        return;
    }
}

// Ends the request for good: once the status leaves Running, Poll and Cancel return at once. The
// constructor may call it before the handles or the file exist, hence the null tests.
void HttpRequest::Finish(bool ok, std::string error, EFailure failure) {
    // The connection goes at once, also while the owner keeps the request.
    if (m_Handles && m_Handles->multi && m_Handles->easy) {
        curl_multi_remove_handle(m_Handles->multi, m_Handles->easy);
        curl_easy_cleanup(m_Handles->easy);
        m_Handles->easy = nullptr;
    }
    if (m_File) {
        // Closing writes out the last buffered bytes, so it can still turn a success into a
        // failure; an earlier error is kept.
        if (std::fclose(m_File) != 0 && ok) {
            m_WriteErrno = errno != 0 ? errno : EIO;
            ok = false;
            error = std::string("writing the body failed: ") + std::strerror(m_WriteErrno);
            failure = EFailure::Write;
        }
        m_File = nullptr;
    }
    m_Status = ok ? Status::Succeeded : Status::Failed;
    m_Failure = ok ? EFailure::None : failure;
    m_Error = std::move(error);
}

}  // namespace engine
