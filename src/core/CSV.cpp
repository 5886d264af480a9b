// Comma-separated text resources.
#include "core/CSV.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/text/TextUtil.h"

namespace {

// Turns comma-separated text into rows and gathers them in one shared list. LoadFile fetches the
// text from the runtime's data, ParseRows picks the lines that count, and this function cuts each
// at its commas. Empty fields are kept, so "a,,b," gives four fields, the second and last empty.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace

CSV& CSV::GetInstancce() {
    // Created on first use; a reference held across Reset dangles, because Reset destroys the
    // object.
    if (!csv) csv = std::make_unique<CSV>();
    return *csv;
}

void CSV::Reset() { csv.reset(); }

std::vector<std::vector<std::string>> CSV::ParseRows(std::string_view text) {
    // Resource texts are read without their byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    // The bound includes the text's size, so a last line without a newline is still read; after
    // it, start is one past the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A file saved with CRLF would otherwise carry '\r' at the end of every English text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = engine::TrimAscii(line);
        // The trimmed copy only decides whether the line counts. The untrimmed line is split, so
        // spaces around fields survive.
        if (!trimmed.empty() && !trimmed.starts_with("//")) rows.push_back(SplitFields(line));
        start = end + 1;
    }
    return rows;
}

size_t CSV::LoadFile(std::string_view path, std::string_view /*fileName*/) {
    auto* rt = engine::Runtime::TryCurrent();
    auto text = rt ? rt->Data().LoadText(path) : std::nullopt;
    if (!text) {
        engine::Log::Warning("CSV: text resource not found: " + std::string(path));
        // The report needs a runtime, while the warning above is logged without one too.
        if (rt) rt->ReportDamagedDataFile(std::string(path) + ".txt");
        return 0;
    }
    auto rows = ParseRows(*text);
    for (auto& row : rows) m_ArrayData.push_back(std::move(row));
    // Moving the rows out leaves their emptied vectors in place, so the size is still the number
    // appended.
    return rows.size();
}
