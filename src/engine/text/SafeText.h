// Outside text made safe to show in one log line or one dialog: control characters written out
// visibly and very long values cut, so that a name from a file can neither forge a line nor flood one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

struct SafeTextOptions {
    // Bytes of the result before the cut mark; the cut never splits a character.
    size_t maxBytes = 2048;
    // Line feeds stay (a dialog's own line breaks); every other control character is escaped.
    bool keepLineFeeds = false;
    // The cut mark names how many bytes of the input were left out.
    bool countCut = false;
};

// Each control character (C0, DEL, C1) as "\n", "\r", "\t" or "\xNN"; each byte that is no part
// of valid UTF-8 as "\xNN". Reads no further into `text` than the kept part, so a huge value is
// cut at the price of its first bytes.
std::string SafeText(std::string_view text, const SafeTextOptions& options = {});

}  // namespace engine
