/*
 * Checks FormatDateTime's pattern language against FormatSettings chosen so that every separator,
 * name and half-day string shows in the output, with each case tabled as pattern, value and
 * expected text. It also covers the hour around noon and midnight, every month and weekday name,
 * short years, the defaults used when no settings are passed, formats that name one another, and
 * dates that do not exist, which throw Exception.
 */
#include "config/DateTimeFormat.h"

#include <gtest/gtest.h>

#include "gateway/Exception.h"

namespace gateway {
namespace {

// Settings unlike the default ones, so every part a pattern takes from them shows.
FormatSettings TestSettings() {
  // Each field differs from the defaults, so any part of the output can be traced to the setting
  // that produced it.
  FormatSettings s;
  s.ShortDateFormat = "d.m.yy";
  s.LongDateFormat = "dddd d mmmm yyyy";
  s.ShortTimeFormat = "hh:nn";
  s.LongTimeFormat = "hh:nn:ss";
  // "/" in a pattern becomes DateSeparator and ":" becomes TimeSeparator, so "yyyy/mm/dd" gives
  // "2024-01-05" and "h:n:s" gives "15.7.9".
  s.DateSeparator = "-";
  s.TimeSeparator = ".";
  s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // The "-text" suffix tells the ampm specifier, which prints these strings, apart from am/pm and
  // a/p, which print their own letters in the case the pattern wrote them.
  s.TimeAMString = "AM-text";
  s.TimePMString = "PM-text";
  return s;
}

// Fields run year, month, day, hour, minute, second, millisecond; the 45 milliseconds are what z
// and zzz print.
const DateTime kAfternoon{2024, 1, 5, 15, 7, 9, 45};  // a Friday
// Only the date is given, so the time is exactly midnight and c leaves the time out.
const DateTime kMidnight{2024, 1, 5};
const DateTime kHalfPastMidnight{2024, 1, 5, 0, 30, 0, 0};

struct Case {
  const char* pattern;
  DateTime value;
  const char* expected;
};

TEST(FormatDateTime, PatternLanguage) {
  const FormatSettings settings = TestSettings();
  // In "hh:nn:ss mm" and "hhnnmm" the last mm follows ss or nn rather than an hour, so it prints
  // the month 01; t and tt expand ShortTimeFormat and LongTimeFormat, whose ":" then becomes ".".
  const Case cases[] = {
      // Dates and separators.
      {"yyyy/mm/dd", kAfternoon, "2024-01-05"},
      {"yy y yyy", kAfternoon, "24 24 2024"},
      {"m/d", kAfternoon, "1-5"},
      {"mmm mmmm ddd dddd", kAfternoon, "Jan January Fri Friday"},
      {"ddddd", kAfternoon, "5.1.24"},
      {"dddddd", kAfternoon, "Friday 5 January 2024"},
      // Times; m means minutes only directly after an hour specifier.
      {"h:n:s", kAfternoon, "15.7.9"},
      {"hh:mm", kAfternoon, "15.07"},
      {"hh'h'mm", kAfternoon, "15h07"},
      {"hh:nn:ss mm", kAfternoon, "15.07.09 01"},
      {"hhnnmm", kAfternoon, "150701"},
      {"mm hh", kAfternoon, "01 15"},
      {"z zzz ss.zzz", kAfternoon, "45 045 09.045"},
      {"t|tt", kAfternoon, "15.07|15.07.09"},
      // c leaves the time out only at exactly midnight; an empty pattern is c.
      {"c", kAfternoon, "5.1.24 15.07.09"},
      {"", kAfternoon, "5.1.24 15.07.09"},
      {"c", kMidnight, "5.1.24"},
      {"", kMidnight, "5.1.24"},
      {"c", DateTime{2024, 1, 5, 0, 0, 0, 1}, "5.1.24 00.00.00"},
      // Letters in any case, runs of mixed case.
      {"YYYY-MM-DD HH:NN:SS", kAfternoon, "2024-01-05 15.07.09"},
      {"Hh:Mm", kAfternoon, "15.07"},
      // Twelve-hour markers.
      {"h am/pm", kAfternoon, "3 pm"},
      {"h AM/PM", kAfternoon, "3 PM"},
      {"h Am/pM", kAfternoon, "3 pM"},
      {"h a/p", kAfternoon, "3 p"},
      {"h A/P", kMidnight, "12 A"},
      {"hh:nn am/pm", kHalfPastMidnight, "12.30 am"},
      {"h ampm", kAfternoon, "3 PM-text"},
      {"AMPM h", kAfternoon, "PM-text 3"},
      {"h h am/pm", kAfternoon, "15 3 pm"},
      {"hh 'am/pm'", kAfternoon, "15 am/pm"},
      {"h \"x\" am/pm", kAfternoon, "3 x pm"},
      {"a b x", kAfternoon, "a b x"},
      // Quotes and other characters.
      {"'yyyy' \"mm\"", kAfternoon, "yyyy mm"},
      {"'it''s'", kAfternoon, "its"},
      {"yyyy 'unterminated", kAfternoon, "2024 unterminated"},
      {"年yyyy#", kAfternoon, "年2024#"},
  };
  // The pattern goes into the failure message because several cases share one value.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, c.value, settings), c.expected)
        << "pattern \"" << c.pattern << "\"";
  }
}

// The hour switches between the two halves of the day at noon and midnight,
// and every name comes from its own slot of the settings.
TEST(FormatDateTime, TwelveHourClockAroundNoonAndMidnight) {
  const FormatSettings settings = TestSettings();
  // With a marker, hour 0 prints as 12 with the morning string and hour 12 as 12 with the
  // afternoon one; 13 to 23 print as 1 to 11.
  const Case cases[] = {
      {"h:nn am/pm", DateTime{2024, 1, 5}, "12.00 am"},
      {"h:nn am/pm", DateTime{2024, 1, 5, 0, 59, 0, 0}, "12.59 am"},
      {"h:nn am/pm", DateTime{2024, 1, 5, 1, 0, 0, 0}, "1.00 am"},
      {"h:nn:ss.zzz am/pm", DateTime{2024, 1, 5, 11, 59, 59, 999}, "11.59.59.999 am"},
      {"h:nn am/pm", DateTime{2024, 1, 5, 12, 0, 0, 0}, "12.00 pm"},
      {"hh:nn a/p", DateTime{2024, 1, 5, 12, 30, 0, 0}, "12.30 p"},
      {"h ampm", DateTime{2024, 1, 5, 12, 30, 0, 0}, "12 PM-text"},
      {"h ampm", DateTime{2024, 1, 5, 11, 30, 0, 0}, "11 AM-text"},
      {"h:nn am/pm", DateTime{2024, 1, 5, 13, 0, 0, 0}, "1.00 pm"},
      {"h:nn am/pm", DateTime{2024, 1, 5, 23, 59, 0, 0}, "11.59 pm"},
      // Without a marker the hour runs to 23.
      {"h:nn", DateTime{2024, 1, 5, 12, 30, 0, 0}, "12.30"},
      {"h:nn", DateTime{2024, 1, 5, 23, 59, 0, 0}, "23.59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, c.value, settings), c.expected)
        << "pattern \"" << c.pattern << "\" at " << c.value.Hour << ":" << c.value.Minute;
  }
}

TEST(FormatDateTime, EveryMonthAndWeekdayNameAndYearsOfFewDigits) {
  const FormatSettings settings = TestSettings();
  // Year 987 prints as 0987 under yyyy and as 87 under yy and y, so a short year keeps its last
  // two digits.
  const Case cases[] = {
      {"mmm mmmm", DateTime{2024, 1, 31}, "Jan January"},
      {"mmm mmmm", DateTime{2024, 2, 29}, "Feb February"},
      {"mmm mmmm", DateTime{2024, 3, 1}, "Mar March"},
      {"mmm mmmm", DateTime{2024, 4, 30}, "Apr April"},
      {"mmm mmmm", DateTime{2024, 5, 1}, "May May"},
      {"mmm mmmm", DateTime{2024, 6, 30}, "Jun June"},
      {"mmm mmmm", DateTime{2024, 7, 1}, "Jul July"},
      {"mmm mmmm", DateTime{2024, 8, 31}, "Aug August"},
      {"mmm mmmm", DateTime{2024, 9, 1}, "Sep September"},
      {"mmm mmmm", DateTime{2024, 10, 31}, "Oct October"},
      {"mmm mmmm", DateTime{2024, 11, 1}, "Nov November"},
      {"mmm mmmm", DateTime{2024, 12, 31}, "Dec December"},
      // One week, Sunday to Saturday.
      {"ddd dddd", DateTime{2024, 1, 7}, "Sun Sunday"},
      {"ddd dddd", DateTime{2024, 1, 8}, "Mon Monday"},
      {"ddd dddd", DateTime{2024, 1, 9}, "Tue Tuesday"},
      {"ddd dddd", DateTime{2024, 1, 10}, "Wed Wednesday"},
      {"ddd dddd", DateTime{2024, 1, 11}, "Thu Thursday"},
      {"ddd dddd", DateTime{2024, 1, 12}, "Fri Friday"},
      {"ddd dddd", DateTime{2024, 1, 13}, "Sat Saturday"},
      // The last day of a year, a Sunday in December.
      {"dddddd", DateTime{2023, 12, 31, 23, 59, 59, 0}, "Sunday 31 December 2023"},
      {"c", DateTime{2023, 12, 31, 23, 59, 59, 0}, "31.12.23 23.59.59"},
      // Years below 1000 keep four digits; two-digit years keep two.
      {"yyyy/mm/dd dddd", DateTime{987, 3, 4}, "0987-03-04 Sunday"},
      {"yy y", DateTime{987, 3, 4}, "87 87"},
      {"yyyy yy ddd", DateTime{5, 1, 1}, "0005 05 Sat"},
      {"yyyy mmmm dddd", DateTime{999, 12, 31}, "0999 December Tuesday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, c.value, settings), c.expected)
        << "pattern \"" << c.pattern << "\" on " << c.value.Year << "-" << c.value.Month << "-"
        << c.value.Day;
  }
}

// No settings argument is passed, so every name and format here comes from the defaults.
TEST(FormatDateTime, DefaultSettingsFollowAChineseLocale) {
  const Case cases[] = {
      {"c", kAfternoon, "2024/1/5 15:07:09"},
      {"dddddd", kAfternoon, "2024年1月5日"},
      {"mmm mmmm ddd dddd", kAfternoon, "1月 一月 周五 星期五"},
      {"t ampm", kAfternoon, "15:07 下午"},
      {"ampm", kMidnight, "上午"},
      {"ampm", DateTime{2024, 1, 5, 12, 0, 0, 0}, "下午"},
      {"mmmm dddd dddddd", DateTime{2023, 12, 31}, "十二月 星期日 2023年12月31日"},
      {"yyyy/mm/dd hh:nn:ss:zzz", kAfternoon, "2024/01/05 15:07:09:045"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << "pattern \"" << c.pattern << "\"";
  }
}

TEST(FormatDateTime, NestedFormatsStopAtAFixedDepth) {
  FormatSettings settings = TestSettings();
  // A settings format may name another one.
  settings.LongDateFormat = "dddd, ddddd";
  // dddddd expands LongDateFormat, and that format's own ddddd expands ShortDateFormat in turn.
  EXPECT_EQ(FormatDateTime("dddddd", kAfternoon, settings), "Friday, 5.1.24");

  // A format that names itself ends instead of recursing without bound.
  settings.ShortDateFormat = "ddddd";
  // ShortDateFormat naming itself expands until the depth limit, where the innermost ddddd yields
  // nothing, so no text is left.
  EXPECT_EQ(FormatDateTime("ddddd", kAfternoon, settings), "");
  settings.ShortDateFormat = "<ddddd>";
  // The brackets count the expansions that happen before the limit: two pairs, with the innermost
  // ddddd empty.
  EXPECT_EQ(FormatDateTime("ddddd", kAfternoon, settings), "<<>>");
  settings.ShortDateFormat = "c";
  settings.LongTimeFormat = "tt";
  // The empty pattern is c, which expands ShortDateFormat "c" and LongTimeFormat "tt", both naming
  // themselves; only the spaces that the c expansions put between date and time survive.
  EXPECT_EQ(FormatDateTime("", kAfternoon, settings), "   ");
}

TEST(FormatDateTime, InvalidValueIsAnError) {
  // 2023 is not a leap year, so 29 February does not exist.
  EXPECT_THROW(FormatDateTime("yyyy", DateTime{2023, 2, 29}), Exception);
  // A month of 13 is refused even though the pattern prints only the month name.
  EXPECT_THROW(FormatDateTime("mmmm", DateTime{2023, 13, 1}), Exception);
}

}  // namespace
}  // namespace gateway
