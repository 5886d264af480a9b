// Queries of the server tests on the server's database file.
#include "server/ServerDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace servertest {

// The file is opened read-only, so a missing file is not created and fails the expectation
// instead. The expectation is not fatal, so the object is still built after a failed open.
ServerDatabase::ServerDatabase(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_Db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
}

// Rows finalizes each statement it prepares, so none is left open to make this close fail as busy.
ServerDatabase::~ServerDatabase() { sqlite3_close(m_Db); }

std::vector<std::vector<std::string>> ServerDatabase::Rows(const char* sql, int64_t arg) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_Db, sql, -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(m_Db);
        return rows;
    }
    sqlite3_bind_int64(st, 1, arg);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The text belongs to SQLite and holds until the next step, hence the copy into the
            // row. A NULL column gives a null pointer and becomes an empty text, so callers cannot
            // tell NULL from ''.
            const auto* t = sqlite3_column_text(st, i);
            row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

}  // namespace servertest
