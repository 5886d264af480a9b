// The grade of a run's score against its full credit: one rule for the results screen and the local
// server, so that both always name the same grade.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace core {

// Grade name -> lowest share of full credit in whole percent, walked in the order SS, S, A, B, C.
using GradeThresholds = std::vector<std::pair<std::string, int>>;

// The first grade whose threshold the score reaches, compared exactly in integers: score x 100 against
// threshold x full credit (64-bit products of 32-bit values), so 5,700 of 10,000 reaches 57 and
// 5,699 does not. "C" when full credit is below 1 or no threshold is reached.
std::string GradeOf(std::int32_t score, std::int32_t fullCredit, const GradeThresholds& thresholds);

}  // namespace core
