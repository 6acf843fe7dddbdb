// Number texts of the JSON tree, written and read the same way whatever locale
// the process runs in (the window toolkit sets one later).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

// "%.13g": at most 13 significant digits, no trailing zeros.
std::u16string FormatDouble(double value);
// Decimal digits with a leading "-" when negative.
std::u16string FormatInt64(int64_t value);

// As atof reads in the C locale: leading white space, sign, digits, point and
// exponent up to the first unit that does not fit; 0 without a number. Units
// beyond ASCII end the number.
double ReadDouble(std::u16string_view text);
// As _wtoi64 reads: leading white space, optional sign, decimal digits up to
// the first other unit; 0 without digits. Saturates beyond the 64-bit range.
int64_t ReadInt64(std::u16string_view text);
// As StrToIntW reads: no leading white space, optional sign, decimal digits;
// 0 when the text does not start with them. Wraps like a 32-bit sum.
int32_t ReadInt32(std::u16string_view text);

// A double truncated toward zero, saturated at the 64-bit range; NaN gives 0.
int64_t TruncateToInt64(double value);

}  // namespace foundation
