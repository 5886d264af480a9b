// Scores at and around each grade threshold, for the results screen's grade and the local server's
// alike: both must name the same grade for every row.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gradecases {

// SS 95, S 90, A 57, B 50, C 0 (whole percent of full credit).
inline const std::vector<std::pair<std::string, int>> kThresholds = {
    {"SS", 95}, {"S", 90}, {"A", 57}, {"B", 50}, {"C", 0}};

struct Case {
    std::int32_t score;
    std::int32_t fullCredit;
    const char* grade;
    const char* why;
};

inline const std::vector<Case> kCases = {
    {9500, 10000, "SS", "exactly 95 %"},
    {9499, 10000, "S", "94.99 %: one point short of SS"},
    {9450, 10000, "S", "94.5 %"},
    {9000, 10000, "S", "exactly 90 %"},
    {8999, 10000, "A", "89.99 %: one point short of S"},
    {5700, 10000, "A", "exactly 57 %"},
    {5699, 10000, "B", "56.99 %: one point short of A"},
    {5650, 10000, "B", "56.5 %"},
    {5750, 10000, "A", "57.5 %"},
    {5000, 10000, "B", "exactly 50 %"},
    {4999, 10000, "C", "49.99 %: one point short of B"},
    {0, 10000, "C", "nothing scored reaches C at 0"},
    {12000, 10000, "SS", "more than full credit"},
    {7037, 12345, "A", "57 % of 12,345 is 7,036.65: 7,037 reaches it"},
    {7036, 12345, "B", "7,036 does not"},
    {11728, 12345, "SS", "95 % of 12,345 is 11,727.75: 11,728 reaches it"},
    {11727, 12345, "S", "11,727 does not"},
    {1900000000, 2000000000, "SS", "exactly 95 % of two billion: products past 32 bits"},
    {1899999999, 2000000000, "S", "one point short of it"},
    {INT32_MAX, INT32_MAX, "SS", "the largest full credit"},
    {500, 0, "C", "no full credit"},
    {0, -3, "C", "negative full credit"},
};

}  // namespace gradecases
