// Integer comparison of a score's share with the grade thresholds.
#include "core/GradeRule.h"

namespace core {

std::string GradeOf(std::int32_t score, std::int32_t fullCredit, const GradeThresholds& thresholds) {
    if (fullCredit < 1) return "C";
    const std::int64_t reached = std::int64_t{score} * 100;
    for (const auto& [grade, threshold] : thresholds) {
        if (reached >= std::int64_t{threshold} * fullCredit) return grade;
    }
    return "C";
}

}  // namespace core
