// libcurl easy handle on a multi handle of its own, polled without waiting.
#include "engine/io/HttpRequest.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include "engine/Log.h"

namespace engine {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long Milliseconds(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(seconds * 1000); }

}  // namespace

struct HttpRequest::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    ~Handles() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
    }
};

HttpRequest::HttpRequest(const std::string& url, const std::filesystem::path& bodyFile,
                         const Options& options)
    : m_Handles(std::make_unique<Handles>()), m_MaxBody(options.maxBodyBytes) {
    GlobalInit();
    m_File = std::fopen(bodyFile.c_str(), "wb");
    if (!m_File) {
        m_WriteErrno = errno;
        Finish(false, "cannot create " + bodyFile.string() + ": " + std::strerror(m_WriteErrno));
        return;
    }
    Handles& h = *m_Handles;
    h.multi = curl_multi_init();
    h.easy = curl_easy_init();
    if (!h.multi || !h.easy) {
        Finish(false, "the HTTP client could not be set up");
        return;
    }
    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h.error);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    // A status of 400 or more is a failure with the client's text, and no body is kept.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(options.connectTimeout_s));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.stallTimeout_s < 1 ? 1 : options.stallTimeout_s));
    // Refused at once when the announced length is too large; the write check catches the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_MaxBody));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Chipfall/" CHIPFALL_VERSION);
    if (!options.referer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, options.referer.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(h.multi, e) != CURLM_OK) {
        Finish(false, "the HTTP request could not be started");
        return;
    }
    Poll();
}

HttpRequest::~HttpRequest() {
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
    return 0;
}

size_t HttpRequest::Write(const char* data, size_t bytes) {
    if (m_Received + static_cast<int64_t>(bytes) > m_MaxBody) {
        m_TooLarge = true;
        return 0;
    }
    if (bytes > 0 && std::fwrite(data, 1, bytes, m_File) != bytes) {
        m_WriteErrno = errno != 0 ? errno : EIO;
        return 0;
    }
    m_Received += static_cast<int64_t>(bytes);
    return bytes;
}

void HttpRequest::Poll() {
    if (m_Status != Status::Running) return;
    Handles& h = *m_Handles;
    int running = 0;
    const CURLMcode rc = curl_multi_perform(h.multi, &running);
    if (rc != CURLM_OK) {
        Finish(false, curl_multi_strerror(rc));
        return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &m_ResponseCode);
        const CURLcode result = msg->data.result;
        if (result == CURLE_OK) {
            Finish(true, {});
        } else if (m_TooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            Finish(false, "the body is larger than the " + std::to_string(m_MaxBody) + " bytes expected");
        } else if (m_WriteErrno != 0) {
            Finish(false, std::string("writing the body failed: ") + std::strerror(m_WriteErrno));
        } else {
            Finish(false,
                   h.error[0] != '\0' ? std::string(h.error) : std::string(curl_easy_strerror(result)));
        }
        return;
    }
}

void HttpRequest::Finish(bool ok, std::string error) {
    if (m_File) {
        if (std::fclose(m_File) != 0 && ok) {
            m_WriteErrno = errno != 0 ? errno : EIO;
            ok = false;
            error = std::string("writing the body failed: ") + std::strerror(m_WriteErrno);
        }
        m_File = nullptr;
    }
    m_Status = ok ? Status::Succeeded : Status::Failed;
    m_Error = std::move(error);
}

}  // namespace engine
