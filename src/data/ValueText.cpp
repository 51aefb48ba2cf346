/*
 * Converts values to and from text. Date-times are read with ReadNumber and ReadTime. Floats are
 * written from 15 significant digits taken by SignificantDigits and laid out by PlaceDecimalPoint,
 * which also serves NormalizeDecimalText and DecimalTextFromFloat. Fixed-point values are held
 * times kScaledOne. ParseScaled checks its text with IsDecimalText, turns any exponent form into
 * plain digits through NormalizeDecimalText and then calls itself on that plain text.
 * ScaledFromDouble goes through DecimalTextFromFloat first, so a double and its written text give
 * the same scaled value.
 */
#include "data/ValueText.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/TextCase.h"

namespace gateway {

namespace {

// Every byte up to 0x20 counts as blank, control characters included; the unsigned cast keeps
// bytes above 0x7F as text.
std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at text[pos]; advances pos.
bool ReadNumber(std::string_view text, size_t& pos, int max_digits, int& value) {
  int digits = 0;
  value = 0;
  // Stops at max_digits, so a two-digit field stays below 100 and cannot overflow. Further digits
  // are left for the caller's separator check: in a date, the year of "12345-01-01" reads as 1234,
  // then '5' is no '-' and the parse fails.
  while (pos < text.size() && IsDigit(text[pos]) && digits < max_digits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

bool ReadTime(std::string_view text, size_t& pos, DateTime& value) {
  if (!ReadNumber(text, pos, 2, value.Hour)) return false;
  if (pos >= text.size() || text[pos] != ':') return false;
  ++pos;
  if (!ReadNumber(text, pos, 2, value.Minute)) return false;
  // Seconds and a fraction are optional, and hour and minute ranges are not checked here;
  // ParseIsoDateTime leaves that to IsValid.
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadNumber(text, pos, 2, value.Second)) return false;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      ++pos;
      int scale = 100;
      int digits = 0;
      value.Millisecond = 0;
      // The scale goes 100, 10, 1 and then stays 0, so ".5" gives 500 ms, ".05" gives 50 and
      // ".123456" gives 123.
      while (pos < text.size() && IsDigit(text[pos])) {
        value.Millisecond += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
        ++digits;
      }
      if (digits == 0) return false;
    }
  }
  return true;
}

}  // namespace

std::string FormatIsoDateTime(const DateTime& value, FieldType kind) {
  char buffer[40];
  int length = 0;
  if (kind == ftDate) {
    length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", value.Year, value.Month,
                           value.Day);
  } else if (kind == ftTime) {
    length = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", value.Hour, value.Minute,
                           value.Second);
  } else {
    length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", value.Year,
                           value.Month, value.Day, value.Hour, value.Minute, value.Second);
  }
  // Only time kinds get the fraction, and only when the first snprintf succeeded.
  if (kind != ftDate && value.Millisecond != 0 && length > 0) {
    length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), ".%03d",
                            value.Millisecond);
  }
  // A negative length from snprintf yields an empty string.
  return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

bool ParseIsoDateTime(std::string_view text, DateTime& value) {
  text = TrimView(text);
  DateTime result;
  size_t pos = 0;
  // A time alone: "h:m..." has its first separator within three characters.
  const size_t colon = text.find(':');
  const size_t dash = text.find_first_of("-/");
  // A colon before any '-' or '/' selects the time-only form: "10:30" has a colon at 2 and no
  // dash, while a date with a time has its dash first.
  if (colon != std::string_view::npos && (dash == std::string_view::npos || colon < dash)) {
    if (!ReadTime(text, pos, result) || pos != text.size()) return false;
  } else {
    if (!ReadNumber(text, pos, 4, result.Year)) return false;
    if (pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return false;
    // The first separator is remembered, so "Y-M/D" with mixed separators is rejected.
    const char separator = text[pos++];
    if (!ReadNumber(text, pos, 2, result.Month)) return false;
    if (pos >= text.size() || text[pos] != separator) return false;
    ++pos;
    if (!ReadNumber(text, pos, 2, result.Day)) return false;
    if (pos < text.size()) {
      if (text[pos] != ' ' && text[pos] != 'T') return false;
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) ++pos;
      if (!ReadTime(text, pos, result) || pos != text.size()) return false;
    }
  }
  // value is written only on success, so a failed parse leaves the caller's value as it was.
  if (!result.IsValid()) return false;
  value = result;
  return true;
}

namespace {

// The 15 significant digits of a finite, non-zero double, without trailing
// zeros, and the decimal exponent of the first: 0.30000000000000004 gives
// "3" and -1, 1e20 "1" and 20.
void SignificantDigits(double value, bool& negative, std::string& digits, int& exponent) {
  char buffer[40];
  // With one digit before the point and 14 after, printf does the rounding to 15 significant
  // digits. For 0.1 + 0.2 it writes "3.00000000000000e-01", which gives digits "3" and exponent
  // -1.
  std::snprintf(buffer, sizeof buffer, "%.14e", value);  // "-d.dddddddddddddde+XX"
  const char* p = buffer;
  negative = *p == '-';
  if (negative) ++p;
  digits.clear();
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Digits with the point `point` places after the first of them (negative or
// past the end: zeros fill in), no leading or trailing zeros.
std::string PlaceDecimalPoint(std::string_view digits, long point) {
  std::string text;
  // For digits "125": point 0 gives "0.125", point -2 gives "0.00125", point 3 gives "125" with no
  // point, point 5 gives "12500" and point 2 gives "12.5".
  if (point <= 0) {
    text = "0.";
    text.append(static_cast<size_t>(-point), '0');
    text += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    text = digits;
    text.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    text = digits.substr(0, static_cast<size_t>(point));
    text += '.';
    text += digits.substr(static_cast<size_t>(point));
  }
  return text;
}

}  // namespace

std::string FormatFloat(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";  // also -0
  bool negative = false;
  std::string digits;
  int exponent = 0;
  SignificantDigits(value, negative, digits, exponent);
  std::string text = negative ? "-" : "";
  // An exponent of -5 through 14 is written plain: 1e-5 gives point -4 and so "0.00001", while
  // 1e15 falls to the mantissa form "1E15".
  if (exponent >= -5 && exponent < 15) {
    text += PlaceDecimalPoint(digits, exponent + 1);
  } else {
    // The exponent comes from std::to_string, so it has no '+' and no padding: 1.5e-7 gives
    // "1.5E-7".
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += "E" + std::to_string(exponent);
  }
  return text;
}

bool ParseInteger(std::string_view text, int64_t& value) {
  text = TrimView(text);
  // std::from_chars takes a '-' but no '+', so a leading '+' is removed first. Values outside
  // int64_t give result_out_of_range and return false.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int64_t result = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return false;
  value = result;
  return true;
}

bool ParseFloat(std::string_view text, double& value) {
  text = TrimView(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double result = 0;
  // The default from_chars format reads fixed and exponent forms, plus "inf" and "nan",
  // independent of the locale; the text must be used up to its end.
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return false;
  value = result;
  return true;
}

bool ParseBoolean(std::string_view text, bool& value) {
  text = TrimView(text);
  if (SameTextAscii(text, "true")) {
    value = true;
    return true;
  }
  if (SameTextAscii(text, "false")) {
    value = false;
    return true;
  }
  // Any other text must be a whole integer: " 2 " is true, and "yes" returns false with value
  // untouched.
  int64_t number = 0;
  if (!ParseInteger(text, number)) return false;
  value = number != 0;
  return true;
}

bool IsDecimalText(std::string_view text) {
  text = TrimView(text);
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    size_t exponent_digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++exponent_digits;
    // An 'e' must be followed by at least one digit after its optional sign.
    if (exponent_digits == 0) return false;
  }
  return pos == text.size();
}

bool NormalizeDecimalText(std::string_view text, std::string& written) {
  text = TrimView(text);
  if (!IsDecimalText(text)) return false;
  size_t pos = 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  std::string digits;
  long point = 0;
  while (pos < text.size() && IsDigit(text[pos])) digits += text[pos++], ++point;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) digits += text[pos++];
  }
  if (pos < text.size()) {  // the exponent: "e", an optional sign, digits
    ++pos;
    long exponent = 0;
    // Only '+' is skipped here, because from_chars reads a '-' itself.
    const auto parsed = std::from_chars(text.data() + pos + (text[pos] == '+' ? 1 : 0),
                                        text.data() + text.size(), exponent);
    // Beyond any column's scale: no plain form worth writing.
    if (parsed.ec != std::errc() || exponent > 4000 || exponent < -4000) return false;
    point += exponent;
  }
  const size_t first = digits.find_first_not_of('0');
  // All zeros, of any sign, give "0".
  if (first == std::string::npos) {
    written = "0";
    return true;
  }
  const size_t last = digits.find_last_not_of('0');
  written = negative ? "-" : "";
  // Leading and trailing zeros are cut and the point is shifted by the leading ones. For
  // "0125000", first is 1 and last is 3, which gives "125" with point 2 and so "12.5". For
  // "1.2E3", digits "12" with point 4 give "1200".
  written += PlaceDecimalPoint(std::string_view(digits).substr(first, last + 1 - first),
                               point - static_cast<long>(first));
  return true;
}

bool NormalizeGuidText(std::string_view text, std::string& written) {
  text = TrimView(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  std::string result = "{";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Positions 8, 13, 18 and 23 of the bare 36 characters must be dashes; all others must be
    // hexadecimal digits.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Lower-case a to f move to upper case by subtracting 32; digits and upper case pass through
    // unchanged.
    result += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 32) : c;
  }
  written = result + "}";
  return true;
}

bool DecimalTextFromFloat(double value, std::string& written) {
  if (!std::isfinite(value)) return false;
  if (value == 0) {
    written = "0";
    return true;
  }
  bool negative = false;
  std::string digits;
  int exponent = 0;
  SignificantDigits(value, negative, digits, exponent);
  written = negative ? "-" : "";
  // Unlike FormatFloat, this always writes the plain form: 1e20 gives "100000000000000000000".
  written += PlaceDecimalPoint(digits, exponent + 1);
  return true;
}

bool ScaledFromDouble(double value, int64_t& scaled) {
  // Through the float's written form, so that a value reads the same into a
  // decimal column whether a driver hands over the double or its text.
  std::string text;
  return DecimalTextFromFloat(value, text) && ParseScaled(text, scaled);
}

bool ParseScaled(std::string_view text, int64_t& scaled) {
  text = TrimView(text);
  if (!IsDecimalText(text)) return false;
  // Exponent forms are written out first, so "1.5E-3" is read as "0.0015" and gives 15.
  if (text.find_first_of("eE") != std::string_view::npos) {
    std::string plain;  // the exponent worked in exactly
    return NormalizeDecimalText(text, plain) && ParseScaled(plain, scaled);
  }
  // Plain decimal: exact integer arithmetic, so 0.1 is 1000 and not 999.
  size_t pos = 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  int64_t result = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (__builtin_mul_overflow(result, 10, &result) ||
        __builtin_add_overflow(result, text[pos++] - '0', &result)) {
      return false;
    }
  }
  // The integer part is scaled only after all of its digits are read. The overflow checks make any
  // value past about 9.2e14 return false.
  if (__builtin_mul_overflow(result, kScaledOne, &result)) return false;
  if (pos < text.size() && text[pos] == '.') ++pos;
  // The unit goes 1000, 100, 10, 1 for the four kept decimals: "12.34" gives 120000 + 3000 + 400 =
  // 123400.
  int64_t unit = kScaledOne / 10;
  while (pos < text.size() && IsDigit(text[pos])) {
    const int digit = text[pos++] - '0';
    if (unit > 0) {
      if (__builtin_add_overflow(result, digit * unit, &result)) return false;
      unit /= 10;
    } else {
      // The fifth decimal rounds; later ones no longer matter.
      if (digit >= 5 && __builtin_add_overflow(result, 1, &result)) return false;
      break;
    }
  }
  scaled = negative ? -result : result;
  return true;
}

std::string FormatScaled(int64_t scaled) {
  const bool negative = scaled < 0;
  // Magnitude as unsigned so that the most negative value does not overflow.
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(scaled + 1)) + 1 : static_cast<uint64_t>(scaled);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / kScaledOne);
  uint64_t fraction = magnitude % kScaledOne;
  if (fraction != 0) {
    char digits[5];
    // Zero padding keeps leading zeros of the fraction: 1 becomes "0001", so -1 is written
    // "-0.0001". For 125000, the fraction 5000 is trimmed to "5", which gives "12.5".
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string_view tail(digits, 4);
    while (tail.back() == '0') tail.remove_suffix(1);
    text += '.';
    text += tail;
  }
  return text;
}

}  // namespace gateway
