// The one conversion of chart arithmetic from double to int. A tempo of 0 or an absurd bar length
// makes a time infinite, and a plain cast of such a value is undefined; this one saturates instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Kessaro {

// Truncates toward zero; NaN and every value whose truncation does not fit give INT32_MIN.
constexpr int32_t TruncToInt32(double value) {
    // NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return std::numeric_limits<int32_t>::min();
}

// Rounds to the nearest whole number, a tie to the even one, whatever the floating-point rounding
// mode is; NaN and infinities come back as they are.
inline double RoundHalfEven(double value) {
    const double rounded = std::round(value);  // ties away from zero
    if (std::fabs(rounded - value) == 0.5 && std::fmod(rounded, 2.0) != 0.0) {
        return rounded - std::copysign(1.0, value);
    }
    return rounded;
}

// RoundHalfEven, then the one conversion above; unlike a plain truncation, a value past either end
// of the int range gives that end (points and scores must not turn negative). NaN gives INT32_MIN.
inline int32_t RoundHalfEvenToInt32(double value) {
    const double rounded = RoundHalfEven(value);
    if (rounded > 2147483647.0) return TruncToInt32(2147483647.0);
    if (rounded < -2147483648.0) return TruncToInt32(-2147483648.0);
    return TruncToInt32(rounded);
}

}  // namespace Kessaro
