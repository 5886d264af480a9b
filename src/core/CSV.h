// The reader of comma-separated text resources (the language table): one row of fields per line,
// kept in one list across every file loaded.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSV {
public:
    static CSV& GetInstancce();
    // Drops the single object and its rows (a new runtime in tests).
    static void Reset();

    // Appends a row for each line of the text resource at `path` that is neither blank nor a "//"
    // comment; fields are split at every ',' with no quoting. A missing resource adds nothing.
    // `fileName` is not used. Returns the number of rows appended.
    size_t LoadFile(std::string_view path, std::string_view fileName = {});

    // Splits one text into rows by the rules above (no resource involved).
    static std::vector<std::vector<std::string>> ParseRows(std::string_view text);

    std::vector<std::vector<std::string>> m_ArrayData;

private:
    static inline std::unique_ptr<CSV> csv;
};
