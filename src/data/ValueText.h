// Text forms of the values the data layer stores: how numbers, decimals,
// Booleans and date-times are read from the text a database hands over and
// written back as text. One set of rules for every driver, the dataset's
// typed getters and setters, filter criteria and parameter binding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/DateTime.h"
#include "data/FieldTypes.h"

namespace gateway {

// "YYYY-MM-DD" for ftDate, "hh:mm:ss" for ftTime, "YYYY-MM-DD hh:mm:ss" otherwise;
// times get ".zzz" only when the milliseconds are not zero.
std::string FormatIsoDateTime(const DateTime& value, FieldType kind = ftDateTime);

// Reads "Y-M-D", "Y-M-D h:m[:s[.fff]]" (also with "T" between, or "/" in the date)
// and "h:m[:s[.fff]]" (a time alone lies on the zero date). Digits past the
// milliseconds are dropped. Blanks around the text are allowed. False when the
// text is not such a date-time or names a day that does not exist.
bool ParseIsoDateTime(std::string_view text, DateTime& value);

// The written form of a float, the same from every driver: rounded to 15
// significant digits (all a double holds for sure, and all SQLite keeps of a
// number it converts), without trailing zeros; plain from 0.00001 up to 15
// digits before the point, otherwise a mantissa, "E" and the exponent:
// "0.3" (for 0.1 + 0.2), "-2", "0.00001", "1E20", "1.5E-7",
// "1.23456789012346E15"; "NAN", "INF", "-INF".
std::string FormatFloat(double value);

// Whole-text parsers: blanks around the text are allowed, nothing else.
bool ParseInteger(std::string_view text, int64_t& value);
bool ParseFloat(std::string_view text, double& value);
// "0"/"1"/"true"/"false" in any letter case, or any integer (non-zero is true).
bool ParseBoolean(std::string_view text, bool& value);

// Fixed point with four decimals (currency and BCD values are held as value * 10000).
constexpr int64_t kScaledOne = 10000;
// Decimal text (exponent allowed) to value * 10000, rounded half away from zero at
// the fifth decimal. False when the text is no number or the value does not fit.
bool ParseScaled(std::string_view text, int64_t& scaled);
// A double from its 15 significant digits (FormatFloat), so that 0.1 + 0.2
// is 3000 as 0.3 is.
bool ScaledFromDouble(double value, int64_t& scaled);
// "12.5", "-0.0001", "3": no trailing zeros, no decimal point for whole values.
std::string FormatScaled(int64_t scaled);

// True when the text is a decimal number (sign, digits, point, exponent).
bool IsDecimalText(std::string_view text);

// The written form of an exact decimal, the same from every driver: plain
// digits (an exponent worked in exactly), "-" for a negative value, no "+",
// no leading zeros before the units, no trailing zeros after the point and no
// point without a fraction: "12345678901234567890.0123456789", "-0.5", "12.5"
// for "+012.5000", "1200" for "1.2E3", "0" for "-0.00". False, `written`
// unchanged, when the text is no decimal number (IsDecimalText).
bool NormalizeDecimalText(std::string_view text, std::string& written);
// A GUID's written form, the same from every driver: in braces, upper case,
// "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", from its 36 characters with or
// without braces, in any letter case (SQL Server's drivers give it bare).
// False, `written` unchanged, for any other text.
bool NormalizeGuidText(std::string_view text, std::string& written);

// A float as such a decimal, from its 15 significant digits (see
// FormatFloat): 12345678901234567890.0123456789 held as a double gives
// "12345678901234600000". False for NaN and the infinities.
bool DecimalTextFromFloat(double value, std::string& written);

}  // namespace gateway
