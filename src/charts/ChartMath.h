// The one conversion of chart arithmetic from double to int. A tempo of 0 or an absurd bar length
// makes a time infinite, and a plain cast of such a value is undefined; this one saturates instead.
#pragma once

#include <cstdint>
#include <limits>

namespace Kessaro {

// Truncates toward zero; NaN and every value whose truncation does not fit give INT32_MIN.
constexpr int32_t TruncToInt32(double value) {
    // NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return std::numeric_limits<int32_t>::min();
}

}  // namespace Kessaro
