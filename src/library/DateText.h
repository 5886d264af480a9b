// Reading the dates the game server writes (a package's upload time).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace library {

// "2024-03-01", "2024-03-01 12:30", "2024-03-01T12:30:45", "2024/3/1 12:30:45.5Z" and the like, taken
// as UTC (the times only order packages); none for anything else or a date that does not exist.
std::optional<std::chrono::sys_seconds> ParseDateTime(std::string_view text);

}  // namespace library
