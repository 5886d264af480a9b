// Strict reading of a request head.
#include "server/HttpRequestHead.h"

#include <cctype>

namespace server {

namespace {

// Checks a request head from front to back and stops at the first broken rule, which decides the
// status and reason of the refusal. Parse splits the request line, then walks the header lines up
// to the blank one, and leaves the target still escaped and without its query. DecodePath is a
// separate second step, run on that target once Parse has accepted the head.
// HttpConnection::Answer calls them in that order and takes a nonzero status as a refusal.
bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (const unsigned char c : s) {
        if (std::isalnum(c)) continue;
        // A blank is not in the set, so "Host :" fails as a header name.
        if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Equal sizes also keep the index into `b` in range below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The result is a view into the caller's text; a value of blanks alone becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

HttpRequestHead Refused(int status, std::string reason) {
    HttpRequestHead head;
    head.status = status;
    head.reason = std::move(reason);
    return head;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Zero is a valid digit, so a failure needs a value of its own.
    return -1;
}

}  // namespace

HttpRequestHead HttpRequestHead::Parse(std::string_view head) {
    size_t end = head.find("\r\n");
    if (end == std::string_view::npos) return Refused(400, "no request line");
    const std::string_view line = head.substr(0, end);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // Exactly two spaces are allowed: "GET /a b.zip HTTP/1.1" has three and is refused.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        return Refused(400, "a request line is a method, a target and a version");
    }
    HttpRequestHead out;
    out.method = std::string(line.substr(0, sp1));
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    out.version = std::string(line.substr(sp2 + 1));
    if (!IsToken(out.method)) return Refused(400, "not a method");
    if (out.version != "HTTP/1.1" && out.version != "HTTP/1.0") {
        // "HTTP/2.0" is a version not served and gets 505; "FTP/1.0" is no HTTP at all and gets
        // 400.
        return Refused(out.version.starts_with("HTTP/") ? 505 : 400, "not HTTP/1.0 or HTTP/1.1");
    }
    // Answer relies on this leading slash when it strips the first character.
    if (target.empty() || target.front() != '/') return Refused(400, "the target is not a path");
    for (const unsigned char c : target) {
        if (c <= 0x20 || c >= 0x7f) return Refused(400, "the target holds a byte it may not");
    }
    // "/a.zip?x=1" becomes "/a.zip". The cut comes before decoding, so an escaped "%3F" stays part
    // of the file name.
    out.target = std::string(target.substr(0, target.find_first_of("?#")));

    int hosts = 0;
    size_t count = 0;
    size_t pos = end + 2;
    while (true) {
        end = head.find("\r\n", pos);
        if (end == std::string_view::npos) return Refused(400, "the head does not end with a blank line");
        const std::string_view field = head.substr(pos, end - pos);
        pos = end + 2;
        // Must come before the front() call below, which needs a non-empty line.
        if (field.empty()) break;
        if (++count > maxHeaders) return Refused(431, "too many header lines");
        if (field.front() == ' ' || field.front() == '\t') return Refused(400, "a folded header line");
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos || !IsToken(field.substr(0, colon))) {
            return Refused(400, "a header line is a name, a colon and a value");
        }
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = Trim(field.substr(colon + 1));
        for (const unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return Refused(400, "a header value holds a control byte");
        }
        if (EqualsNoCase(name, "Host")) ++hosts;
        // The connection does not read a body, so a request announcing one is refused; only a
        // Content-Length of exactly "0" passes.
        if (EqualsNoCase(name, "Transfer-Encoding")) return Refused(400, "a request body is not taken");
        if (EqualsNoCase(name, "Content-Length") && value != "0")
            return Refused(400, "a request body is not taken");
    }
    // `pos` now stands just behind the blank line, so the text must end there.
    if (pos != head.size()) return Refused(400, "bytes after the head");
    // HTTP/1.0 requests may leave Host out; two of them are refused in either version.
    if (hosts > 1 || (hosts == 0 && out.version == "HTTP/1.1"))
        return Refused(400, "one Host line is needed");
    // Checked last, so a malformed request gets 400 whatever its method, and 405 goes only to a
    // well-formed one.
    if (out.method != "GET" && out.method != "HEAD") return Refused(405, "only GET and HEAD are served");
    return out;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". On false, `out` may hold the part
// decoded so far.
bool HttpRequestHead::DecodePath(std::string_view target, std::string& out) {
    out.clear();
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            out += target[i];
            continue;
        }
        // Both digits must be there: "%41" at the end passes, "%4" does not.
        if (i + 2 >= target.size()) return false;
        const int hi = HexValue(target[i + 1]);
        const int lo = HexValue(target[i + 2]);
        // A zero byte is refused because it would cut the path short where it is handed on as a C
        // string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        // "%2F" gives 2 * 16 + 15 = 47, a real slash, so path checks must run on the decoded text,
        // as Resolve does.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace server
