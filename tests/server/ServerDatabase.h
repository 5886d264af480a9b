// A read-only look into the local server's database, apart from the server's own code, so that
// tests check what was stored rather than what the server says it stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace servertest {

class ServerDatabase {
public:
    explicit ServerDatabase(const std::filesystem::path& file);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // The rows of a query with one bound integer, each row's columns as texts.
    std::vector<std::vector<std::string>> Rows(const char* sql, int64_t arg);

private:
    sqlite3* m_Db = nullptr;
};

}  // namespace servertest
