// A small date-and-time reader: numbers separated by '-', '/', ' ', 'T' and ':'.
#include "library/DateText.h"

#include <charconv>

#include "engine/text/TextUtil.h"

namespace library {

namespace {

// Reads digits at `at`; false when there are none or too many.
bool Number(std::string_view text, size_t& at, int& out, size_t maxDigits) {
    const size_t start = at;
    while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9') ++at;
    // A digit still waiting after maxDigits fails the whole number instead of being left for the
    // next field: with maxDigits 4, "20245" stops in front of the '5' and is refused. `at` is not
    // put back on failure, so callers give up at once.
    if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return false;
    // The result needs no check: the range holds digits alone, and the callers ask for at most
    // nine, which fit an int.
    std::from_chars(text.data() + start, text.data() + at, out);
    return true;
}

// Steps over one character if it is among `separators`, otherwise leaves `at` alone, so it serves
// for required and optional marks.
bool Take(std::string_view text, size_t& at, std::string_view separators) {
    if (at < text.size() && separators.find(text[at]) != std::string_view::npos) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseDateTime(std::string_view text) {
    text = engine::TrimAscii(text);
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Number(text, at, year, 4) || !Take(text, at, "-/") || !Number(text, at, month, 2) ||
        !Take(text, at, "-/") || !Number(text, at, day, 2)) {
        return std::nullopt;
    }
    if (at < text.size()) {
        if (!Take(text, at, " T") || !Number(text, at, hour, 2) || !Take(text, at, ":") ||
            !Number(text, at, minute, 2)) {
            return std::nullopt;
        }
        if (Take(text, at, ":")) {
            if (!Number(text, at, second, 2)) return std::nullopt;
            if (Take(text, at, ".")) {
                // Read to check its form and step over it, then dropped: the result has whole
                // seconds.
                int fraction = 0;
                if (!Number(text, at, fraction, 9)) return std::nullopt;
            }
        }
        // The zone mark is optional, so the result is ignored; an offset such as "+08:00" is left
        // over and fails the next check.
        Take(text, at, "Zz");
        if (at != text.size()) return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // Second 60 passes as a leap second and carries over: 23:59:60 becomes 00:00:00 of the next
    // day.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second};
}

}  // namespace library
