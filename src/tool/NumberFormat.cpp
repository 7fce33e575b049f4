#include "NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LocaleConventions.h"

namespace cadastro {

namespace {

using TokenKind = NumberFormat::TokenKind;
using Token = NumberFormat::Token;
using Section = NumberFormat::Section;

// Indexed by month - 1. The Portuguese names hold UTF-8 letters of two bytes, so they are
// shortened with Abbreviated and not by bytes.
constexpr const char* kMonthsEnglish[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kMonthsPortuguese[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                             "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
// Sunday comes first because CivilDate::weekday counts from Sunday as 0.
constexpr const char* kDaysEnglish[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kDaysPortuguese[] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                           "quinta-feira", "sexta-feira",   "sábado"};

// The cast matters: std::tolower is undefined for negative values, and the bytes of a UTF-8 letter
// are negative where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i)
    if (Lower(text[i]) != Lower(start[i])) return false;
  return true;
}

// The first letters of a name; a UTF-8 sequence is never cut.
std::string Abbreviated(const char* name, size_t letters) {
  std::string out;
  for (const char* p = name; *p && letters > 0; --letters) {
    // Copies one lead byte and then its continuation bytes (10xxxxxx), so three letters of
    // "sábado" give "sáb", which is four bytes.
    do out += *p++;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80);
  }
  return out;
}

// Pads to two digits and cuts nothing: 7 gives "07", an exponent of 120 stays "120".
std::string TwoDigits(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", value);
  return text;
}

// "[Red]", "[Color12]", "[>=100]" are left out; "[$R$-416]" shows "R$" and
// takes the conventions of the locale 416 (hexadecimal) names; "[h]",
// "[hh]", "[mm]", "[ss]" are elapsed times.
void TakeBracket(std::string_view inside, Section& section) {
  if (!inside.empty() && (Lower(inside[0]) == 'h' || Lower(inside[0]) == 'm' || Lower(inside[0]) == 's')) {
    std::string part;
    for (char c : inside) part += Lower(c);
    section.tokens.push_back({TokenKind::kDate, "[" + part + "]"});
    section.date = true;
    return;
  }
  if (!inside.empty() && inside[0] == '$') {
    const size_t dash = inside.find('-');
    const std::string_view symbol = inside.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
    if (!symbol.empty()) section.tokens.push_back({TokenKind::kLiteral, std::string(symbol)});
    if (dash == std::string_view::npos) return;
    const std::string id(inside.substr(dash + 1));
    char* end = nullptr;
    const unsigned long lcid = std::strtoul(id.c_str(), &end, 16);
    if (!id.empty() && !*end && id.size() <= 8) section.locale = ConventionsOfLocaleId(static_cast<uint32_t>(lcid));
  }
}

// Reads one section from left to right, each branch taking at least one character. An unclosed
// quote takes the rest as text; an unclosed bracket ends the reading and keeps the tokens found so
// far. What no branch knows becomes a literal.
Section ParseSection(std::string_view code) {
  Section section;
  size_t i = 0;
  const auto literal = [&](std::string text) { section.tokens.push_back({TokenKind::kLiteral, std::move(text)}); };
  while (i < code.size()) {
    const char c = code[i];
    const char lower = Lower(c);
    if (c == '"') {
      const size_t end = code.find('"', i + 1);
      literal(std::string(code.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1)));
      i = end == std::string_view::npos ? code.size() : end + 1;
    } else if (c == '\\' && i + 1 < code.size()) {
      // The next character loses its meaning: "0\h" shows an h after the number and not an hour.
      literal(std::string(1, code[i + 1]));
      i += 2;
    } else if (c == '_' && i + 1 < code.size()) {
      literal(" ");  // room as wide as the next character
      i += 2;
    } else if (c == '*' && i + 1 < code.size()) {
      i += 2;  // a fill to the column's width: nothing in the text
    } else if (c == '[') {
      const size_t end = code.find(']', i);
      if (end == std::string_view::npos) break;
      TakeBracket(code.substr(i + 1, end - i - 1), section);
      i = end + 1;
    } else if (StartsWithIgnoringCase(code.substr(i), "General")) {
      section.tokens.push_back({TokenKind::kGeneral, ""});
      section.general = true;
      i += 7;
    } else if (StartsWithIgnoringCase(code.substr(i), "AM/PM") || StartsWithIgnoringCase(code.substr(i), "A/P")) {
      // Taken whole, because letter by letter its M would be read as a month or a minute. The
      // token keeps its length, 5 or 3, by which ShowDate chooses between "PM" and "P".
      const size_t length = StartsWithIgnoringCase(code.substr(i), "AM/PM") ? 5 : 3;
      section.tokens.push_back({TokenKind::kDate, std::string(code.substr(i, length))});
      section.date = section.twelveHours = true;
      i += length;
    } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
      // A run of one letter is a single token in lower case, since its length carries the meaning:
      // "d" is 5, "dd" is 05, "ddd" a short name and "dddd" the full one.
      size_t end = i;
      while (end < code.size() && Lower(code[end]) == lower) ++end;
      section.tokens.push_back({TokenKind::kDate, std::string(end - i, lower)});
      section.date = true;
      i = end;
    } else if (c == '0' || c == '#' || c == '?') {
      section.tokens.push_back({TokenKind::kDigit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      section.tokens.push_back({TokenKind::kPoint, "."});
      ++i;
    } else if (c == ',') {
      section.tokens.push_back({TokenKind::kComma, ","});
      ++i;
    } else if (c == '%') {
      section.tokens.push_back({TokenKind::kPercent, "%"});
      ++section.percent;
      ++i;
    } else if (lower == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      // Keeps the sign of the code: with "E+" a plus is shown for exponents from zero up, with
      // "E-" only a minus is ever shown. An e without a sign after it is a literal.
      section.tokens.push_back({TokenKind::kExponent, std::string(1, code[i + 1])});
      section.exponent = true;
      i += 2;
    } else if (c == '@') {
      section.tokens.push_back({TokenKind::kText, ""});
      ++i;
    } else {
      // The bytes of a UTF-8 character arrive here one at a time and are shown in the same order,
      // so the character stays whole.
      literal(std::string(1, c));
      ++i;
    }
  }
  // A comma between digit placeholders groups thousands; commas after the
  // last one divide by a thousand each.
  for (size_t t = 0; t < section.tokens.size(); ++t) {
    if (section.tokens[t].kind != TokenKind::kComma) continue;
    const bool digitBefore = t > 0 && section.tokens[t - 1].kind == TokenKind::kDigit;
    const bool digitAfter = t + 1 < section.tokens.size() && section.tokens[t + 1].kind == TokenKind::kDigit;
    // "#,##0" sets grouping. In "0.0,," the first comma follows a digit and the second a comma, so
    // scale is 2 and 1500000 shows as 1.5. Any other comma, as in "d, mmmm", becomes plain text.
    if (digitBefore && digitAfter) section.grouping = true;
    else if (digitBefore || (t > 0 && section.tokens[t - 1].kind == TokenKind::kComma)) ++section.scale;
    else section.tokens[t].kind = TokenKind::kLiteral;
  }
  return section;
}

// A semicolon inside quotes or brackets, or after a backslash, does not split. There is always at
// least one section, since the rest after the last semicolon is added even when empty; Show relies
// on that.
std::vector<std::string_view> SplitSections(std::string_view code) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  bool quoted = false;
  bool bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\\' && !quoted) ++i;
    else if (c == '"') quoted = !quoted;
    else if (!quoted && c == '[') bracket = true;
    else if (!quoted && c == ']') bracket = false;
    else if (!quoted && !bracket && c == ';') {
      sections.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(code.substr(start));
  return sections;
}

void UseDecimal(std::string& text, const std::string& decimal) {
  const size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimal);
}

// The number a cell holds, to the 15 significant digits a sheet keeps: in
// plain digits, trailing zeros dropped, below 1e15 (and for a whole number
// the double holds exactly), and for small numbers while they need at most
// 15 decimals, or down to 1e-4 whatever they need; otherwise with an
// exponent (1.5E-10, 1.23456789012346E+17).
std::string General(double value, const ShownConventions& conventions) {
  if (value == 0 || !std::isfinite(value)) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.14e", value);
  const char* e = std::strchr(text, 'e');
  const int exponent = std::atoi(e + 1);
  size_t significant = static_cast<size_t>(e - text) - (value < 0 ? 1 : 0) - 1;  // the digits, without the point
  while (significant > 1 && text[(value < 0 ? 1 : 0) + significant] == '0') --significant;
  const double rounded = std::strtod(text, nullptr);
  const double magnitude = std::fabs(rounded);
  constexpr double kHeldWhole = 9007199254740992.0;  // 2^53
  const int decimals = std::max(0, static_cast<int>(significant) - 1 - exponent);
  const bool plain = magnitude >= 1 ? magnitude < 1e15 || (magnitude <= kHeldWhole && std::floor(value) == value)
                                    : exponent >= -4 || (exponent >= -9 && decimals <= 15);
  std::string out;
  if (plain) {
    std::snprintf(text, sizeof text, "%.*f", magnitude >= 1e15 ? 0 : decimals, magnitude >= 1e15 ? value : rounded);
    out = text;
  } else {
    std::string mantissa(text, static_cast<size_t>(e - text));
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    out = mantissa + (exponent < 0 ? "E-" : "E+") + TwoDigits(std::abs(exponent));
  }
  UseDecimal(out, conventions.decimal);
  return out;
}

// Half away from zero, as spreadsheets round (printf rounds half to even),
// after the 15 significant digits a cell keeps, so that 1.005 shows 1.01.
double Significant15(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return std::strtod(text, nullptr);
}

// For 1.005 and 2 decimals, the product is a hair under 100.5; cutting it to 15 digits gives
// 100.5, which rounds to 101 and so to 1.01. Past 15 decimals, or when the scaled value reaches
// 1e15, 15 digits leave nothing to round and the value is returned as it is.
double RoundedHalfAway(double value, int decimals) {
  value = Significant15(value);
  if (decimals > 15) return value;
  const double scale = std::pow(10.0, decimals);
  const double scaled = Significant15(value * scale);
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e15) return value;
  return std::round(scaled) / scale;
}

std::string Grouped(const std::string& digits, const std::string& thousands) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += thousands;
    out += digits[i];
  }
  return out;
}

// A placeholder without a digit of its own.
std::string Unfilled(char placeholder) {
  if (placeholder == '0') return "0";
  if (placeholder == '?') return " ";
  return "";
}

std::string ShowNumber(const Section& section, double value, const ShownConventions& conventions) {
  const double stored = value;
  value *= std::pow(100.0, section.percent);
  value /= std::pow(1000.0, section.scale);
  // Percent signs enough to scale past what a double holds: the number as
  // stored, never an exponent out of an int's range.
  if (!std::isfinite(value)) return General(stored, conventions);

  // Where the integer digits end: the point, the exponent, or the last placeholder.
  size_t point = section.tokens.size();
  size_t exponentAt = section.tokens.size();
  for (size_t t = 0; t < section.tokens.size(); ++t) {
    if (section.tokens[t].kind == TokenKind::kPoint && point == section.tokens.size()) point = t;
    if (section.tokens[t].kind == TokenKind::kExponent) {
      exponentAt = t;
      break;
    }
  }
  const size_t integerEnd = std::min(point, exponentAt);
  std::vector<size_t> integerPlaces, fractionPlaces, exponentPlaces;
  for (size_t t = 0; t < section.tokens.size(); ++t) {
    if (section.tokens[t].kind != TokenKind::kDigit) continue;
    if (t < integerEnd) integerPlaces.push_back(t);
    else if (t < exponentAt) fractionPlaces.push_back(t);
    else exponentPlaces.push_back(t);
  }
  if (integerPlaces.empty() && fractionPlaces.empty()) {
    // Only literals: the text shows them as they are.
    std::string out;
    for (const Token& token : section.tokens)
      if (token.kind == TokenKind::kLiteral) out += token.text;
    return out;
  }

  int exponent = 0;
  if (section.exponent && value != 0) {
    const int integers = std::max<int>(1, static_cast<int>(integerPlaces.size()));
    exponent = static_cast<int>(std::floor(std::log10(value))) - (integers - 1);
    value /= std::pow(10.0, exponent);
  }
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(fractionPlaces.size()),
                RoundedHalfAway(value, static_cast<int>(fractionPlaces.size())));
  std::string number = text;
  const size_t dot = number.find('.');
  std::string integer = number.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
  size_t zeros = 0;
  for (size_t place : integerPlaces) zeros += section.tokens[place].text == "0" ? 1 : 0;
  if (integer == "0" && zeros == 0) integer.clear();
  while (integer.size() < zeros) integer.insert(0, "0");

  // Each placeholder takes a digit from the right; the leftmost takes the
  // rest. With grouping, the digits go whole where the first placeholder is.
  std::vector<std::string> shown(section.tokens.size());
  if (section.grouping) {
    if (!integerPlaces.empty()) shown[integerPlaces.front()] = Grouped(integer, conventions.thousands);
  } else {
    size_t left = integer.size();
    for (size_t k = integerPlaces.size(); k-- > 0;) {
      const size_t place = integerPlaces[k];
      if (k == 0) shown[place] = integer.substr(0, left);
      else if (left > 0) shown[place] = integer.substr(--left, 1);
      else shown[place] = Unfilled(section.tokens[place].text[0]);
      if (k == 0 && left == 0 && shown[place].empty()) shown[place] = Unfilled(section.tokens[place].text[0]);
    }
  }
  for (size_t k = 0; k < fractionPlaces.size(); ++k) shown[fractionPlaces[k]] = fraction.substr(k, 1);
  // Trailing zeros of optional places are left out (#) or blanked (?).
  for (size_t k = fractionPlaces.size(); k-- > 0;) {
    const char placeholder = section.tokens[fractionPlaces[k]].text[0];
    if (placeholder == '0' || shown[fractionPlaces[k]] != "0") break;
    shown[fractionPlaces[k]] = placeholder == '?' ? " " : "";
  }
  if (!exponentPlaces.empty()) {
    std::string digits = std::to_string(std::abs(exponent));
    while (digits.size() < exponentPlaces.size()) digits.insert(0, "0");
    shown[exponentPlaces.front()] = digits;
  }

  std::string out;
  for (size_t t = 0; t < section.tokens.size(); ++t) {
    const Token& token = section.tokens[t];
    switch (token.kind) {
      case TokenKind::kDigit: out += shown[t]; break;
      case TokenKind::kPoint: out += t == point ? conventions.decimal : std::string("."); break;
      case TokenKind::kPercent: out += '%'; break;
      case TokenKind::kExponent:
        out += 'E';
        if (exponent < 0) out += '-';
        else if (token.text == "+") out += '+';
        break;
      case TokenKind::kLiteral: out += token.text; break;
      default: break;
    }
  }
  return out;
}

// `month` is 1 to 12 and, like `weekday`, is used as an index into the name tables, so both must
// stay in range.
struct CivilDate {
  long year;
  int month;
  int day;
  int weekday;  // 0 is Sunday
};

// The calendar date of a count of days since 1970-01-01.
CivilDate FromDays(long days) {
  // Counts from 1 March of the year 0 in eras of 400 years, or 146097 days. A year that starts in
  // March has its leap day at the end, so the month lengths before it never change. Day 0 gives
  // era 4, year 369 of it and day 306 of that year, which is 1 January 1970.
  const long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The months from March on repeat as 31, 30, 31, 30, 31, which is 153 days for five; `mp` is 0
  // for March and 11 for February. January and February belong to the next calendar year, hence
  // the 1 added to the year below.
  const long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The remainder of a negative count is negative in C++, down to -6. Adding 11, which is 4 for
  // Thursday and 7 more, keeps the sum positive.
  const long weekday = (days % 7 + 11) % 7;  // 1970-01-01 was a Thursday
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day, static_cast<int>(weekday)};
}

// The unit of a date part: its letter, that of an elapsed time inside its
// brackets ("[hh]" is hours).
char UnitOf(const std::string& part) { return part.size() > 1 && part[0] == '[' ? part[1] : part[0]; }

const char* MonthName(const ShownConventions& conventions, int month) {
  if (!conventions.months.empty()) return conventions.months[static_cast<size_t>(month)].c_str();
  return (conventions.portuguese ? kMonthsPortuguese : kMonthsEnglish)[month];
}

const char* DayName(const ShownConventions& conventions, int weekday) {
  if (!conventions.days.empty()) return conventions.days[static_cast<size_t>(weekday)].c_str();
  return (conventions.portuguese ? kDaysPortuguese : kDaysEnglish)[weekday];
}

// The days a sheet shows as dates: from its first day to 31/12/9999.
constexpr double kDaysShown1900 = 2958466;
constexpr double kDaysShown1904 = kDaysShown1900 - 1462;

// Fractions of a second are shown to at most this many digits (a
// nanosecond), so that every count of them fits a long.
constexpr int kMostSecondDecimals = 9;

// `value` lies within the days the sheet shows (see Show).
// The count of days since 1970-01-01 of a calendar date (FromDays reversed).
long DaysFromCivil(long year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Reads `count` digits at `at` into `value`.
bool Digits(std::string_view text, size_t& at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i, ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

std::string ShowDate(const Section& section, double value, const ShownConventions& conventions, bool date1904) {
  // Fractions of a second are shown when the code asks for them (".0").
  int secondDecimals = 0;
  for (size_t t = 0; t + 1 < section.tokens.size(); ++t)
    if (section.tokens[t].kind == TokenKind::kPoint && section.tokens[t + 1].kind == TokenKind::kDigit)
      for (size_t u = t + 1; u < section.tokens.size() && section.tokens[u].kind == TokenKind::kDigit; ++u)
        ++secondDecimals;
  secondDecimals = std::min(secondDecimals, kMostSecondDecimals);
  const double unit = std::pow(10.0, secondDecimals);
  const double ticks = std::round(value * 86400.0 * unit);
  const long totalSeconds = static_cast<long>(std::floor(ticks / unit));
  const long fractionTicks = static_cast<long>(ticks - static_cast<double>(totalSeconds) * unit);
  const long serialDay = totalSeconds / 86400;
  const long secondsOfDay = totalSeconds % 86400;

  // Day 1 of the 1900 system is 1900-01-01, and it counts a 29 February
  // 1900 that never was (day 60), as the first spreadsheets did.
  CivilDate date{};
  constexpr long k1899_12_31 = -25568;  // days from 1970-01-01
  if (date1904) date = FromDays(serialDay + k1899_12_31 + 1461);
  else if (serialDay == 60) date = {1900, 2, 29, 3};
  else date = FromDays(serialDay + k1899_12_31 - (serialDay > 60 ? 1 : 0));

  const long hours = secondsOfDay / 3600;
  const long minutes = secondsOfDay / 60 % 60;
  const long seconds = secondsOfDay % 60;
  std::string out;
  bool afterHour = false;
  for (size_t t = 0; t < section.tokens.size(); ++t) {
    const Token& token = section.tokens[t];
    if (token.kind == TokenKind::kLiteral || token.kind == TokenKind::kComma || token.kind == TokenKind::kPercent) {
      out += token.text;
      continue;
    }
    if (token.kind == TokenKind::kPoint) {
      // The point before a fraction of a second is the decimal separator
      // (written with the digits); any other is a literal ("dd.mm.yyyy").
      if (t + 1 >= section.tokens.size() || section.tokens[t + 1].kind != TokenKind::kDigit) out += '.';
      continue;
    }
    if (token.kind == TokenKind::kDigit) {
      // The digits of the fraction of a second, after the point.
      if (t > 0 && section.tokens[t - 1].kind == TokenKind::kPoint) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*ld", secondDecimals, fractionTicks);
        out += conventions.decimal;
        out += digits;
      }
      continue;
    }
    if (token.kind != TokenKind::kDate) continue;
    const std::string& part = token.text;
    const char kind = part[0];
    // "m" is a minute after an hour or before a second, a month otherwise.
    bool minute = false;
    if (kind == 'm' && part.size() <= 2) {
      minute = afterHour;
      for (size_t u = t + 1; u < section.tokens.size() && !minute; ++u) {
        if (section.tokens[u].kind != TokenKind::kDate) continue;
        minute = UnitOf(section.tokens[u].text) == 's';
        break;
      }
    }
    if (kind == '[') {
      // Elapsed time, with at least as many digits as the code has letters.
      const char counted = UnitOf(part);
      std::string count = std::to_string(counted == 'h'   ? totalSeconds / 3600
                                         : counted == 'm' ? totalSeconds / 60
                                                          : totalSeconds);
      if (count.size() < part.size() - 2) count.insert(0, part.size() - 2 - count.size(), '0');
      out += count;
    } else if (kind == 'y')
      out += part.size() <= 2 ? TwoDigits(date.year % 100) : std::to_string(date.year);
    else if (kind == 'd') {
      const char* name = DayName(conventions, date.weekday);
      if (part.size() == 1) out += std::to_string(date.day);
      else if (part.size() == 2) out += TwoDigits(date.day);
      else if (part.size() == 3) out += Abbreviated(name, 3);
      else out += name;
    } else if (kind == 'h') {
      long hour = hours;
      if (section.twelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
      out += part.size() == 1 ? std::to_string(hour) : TwoDigits(hour);
    } else if (kind == 's') {
      out += part.size() == 1 ? std::to_string(seconds) : TwoDigits(seconds);
    } else if (minute) {
      out += part.size() == 1 ? std::to_string(minutes) : TwoDigits(minutes);
    } else if (kind == 'm') {
      const char* name = MonthName(conventions, date.month - 1);
      if (part.size() == 1) out += std::to_string(date.month);
      else if (part.size() == 2) out += TwoDigits(date.month);
      else if (part.size() == 3) out += Abbreviated(name, 3);
      else if (part.size() == 5) out += Abbreviated(name, 1);
      else out += name;
    } else if (kind == 'A' || kind == 'a') {
      const bool pm = hours >= 12;
      if (part.size() == 5) out += pm ? "PM" : "AM";
      else out += pm ? "P" : "A";
    }
    if (UnitOf(part) == 'h')
      afterHour = true;
    else if (UnitOf(part) != 'm')
      afterHour = false;
  }
  return out;
}

// `value` shown by `section`, the one Show chose for it; `minus`: whether it
// is negative and shown by a section that writes no minus of its own.
std::string ShowBySection(const Section& chosen, double value, bool minus, const ShownConventions& conventions,
                          bool date1904, bool* notADate) {
  const Section* section = &chosen;
  if (section->general || section->tokens.empty()) {
    std::string shown = General(value, conventions);
    if (section->general) {
      // Literals around General stay ("General \"kg\"").
      std::string out;
      for (const Token& token : section->tokens)
        out += token.kind == TokenKind::kGeneral ? shown : token.kind == TokenKind::kLiteral ? token.text : "";
      return out;
    }
    return shown;
  }
  bool onlyText = true;
  for (const Token& token : section->tokens)
    if (token.kind != TokenKind::kText && token.kind != TokenKind::kLiteral) onlyText = false;
  if (onlyText) {
    std::string out;
    for (const Token& token : section->tokens)
      out += token.kind == TokenKind::kText ? General(value, conventions) : token.text;
    return out;
  }
  if (section->date) {
    // A day before the calendar's first or after its last is no date: the
    // number is shown, never a row of # that would become a client's text.
    if (value < 0 || value >= (date1904 ? kDaysShown1904 : kDaysShown1900)) {
      if (notADate) *notADate = true;
      return General(value, conventions);
    }
    return ShowDate(*section, value, conventions, date1904);
  }
  std::string shown = ShowNumber(*section, std::fabs(value), conventions);
  // A value that rounds to zero shows no minus sign.
  if (minus && shown.find_first_of("123456789") != std::string::npos) return "-" + shown;
  return shown;
}

}  // namespace

std::optional<double> SerialOfIsoDate(std::string_view text, bool date1904) {
  size_t at = 0;
  double serial = 0;
  const bool hasDate = text.size() >= 10 && text[4] == '-';
  if (hasDate) {
    int year = 0, month = 0, day = 0;
    if (!Digits(text, at, 4, year) || text[at++] != '-' || !Digits(text, at, 2, month) || text[at++] != '-' ||
        !Digits(text, at, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
      return std::nullopt;
    const long days = DaysFromCivil(year, month, day);
    if (FromDays(days).day != day) return std::nullopt;  // 31 April and the like
    constexpr long k1900_03_01 = -25508;                 // days from 1970-01-01
    if (date1904) serial = static_cast<double>(days + 24107);
    // The 1900 system counts a 29 February 1900 that never was.
    else
      serial = static_cast<double>(days + (days >= k1900_03_01 ? 25569 : 25568));
    if (at < text.size() && text[at++] != 'T') return std::nullopt;
  }
  if (at < text.size()) {
    int hours = 0, minutes = 0, seconds = 0;
    if (!Digits(text, at, 2, hours) || at >= text.size() || text[at++] != ':' || !Digits(text, at, 2, minutes))
      return std::nullopt;
    if (at < text.size() && text[at] == ':') {
      ++at;
      if (!Digits(text, at, 2, seconds)) return std::nullopt;
    }
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
      double place = 0.1;
      for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, place /= 10)
        fraction += place * (text[at] - '0');
    }
    if (at < text.size() && text[at] == 'Z') ++at;
    if (at != text.size() || hours > 24 || minutes > 59 || seconds > 59) return std::nullopt;
    serial += ((hours * 60.0 + minutes) * 60.0 + seconds + fraction) / 86400.0;
  } else if (!hasDate) {
    return std::nullopt;
  }
  return serial;
}

// The first variable that is set and not empty decides alone: with LC_ALL=C, a LANG of pt_BR is
// not looked at. Anything not starting with "pt" keeps the defaults.
ShownConventions ShownConventionsFromEnvironment() {
  const char* language = nullptr;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      language = value;
      break;
    }
  }
  ShownConventions conventions;
  if (language && StartsWithIgnoringCase(language, "pt")) {
    conventions.decimal = ',';
    conventions.thousands = '.';
    conventions.dayFirst = true;
    conventions.portuguese = true;
  }
  return conventions;
}

// Only 14 and 22 change with the conventions; the other codes are fixed. An id without a case here
// is shown as General.
NumberFormat NumberFormat::BuiltIn(int id, const ShownConventions& conventions) {
  // The short date and the date with time follow the desktop's order.
  const char* shortDate = conventions.dayFirst ? "dd/mm/yyyy" : "m/d/yyyy";
  switch (id) {
    case 1: return NumberFormat("0");
    case 2: return NumberFormat("0.00");
    case 3: return NumberFormat("#,##0");
    case 4: return NumberFormat("#,##0.00");
    case 9: return NumberFormat("0%");
    case 10: return NumberFormat("0.00%");
    case 11: return NumberFormat("0.00E+00");
    case 14: return NumberFormat(shortDate);
    case 15: return NumberFormat("d-mmm-yy");
    case 16: return NumberFormat("d-mmm");
    case 17: return NumberFormat("mmm-yy");
    case 18: return NumberFormat("h:mm AM/PM");
    case 19: return NumberFormat("h:mm:ss AM/PM");
    case 20: return NumberFormat("h:mm");
    case 21: return NumberFormat("h:mm:ss");
    case 22: return NumberFormat(std::string(shortDate) + " h:mm");
    // 38 and 40 show negative numbers in red: the text is the same.
    case 37:
    // The blank after the positive pattern is a literal and is shown: 1234 gives "1,234 " and
    // -1234 gives "(1,234)".
    case 38: return NumberFormat("#,##0 ;(#,##0)");
    case 39:
    case 40: return NumberFormat("#,##0.00;(#,##0.00)");
    case 45: return NumberFormat("mm:ss");
    case 46: return NumberFormat("[h]:mm:ss");
    case 47: return NumberFormat("mm:ss.0");
    case 48: return NumberFormat("##0.0E+0");
    case 49: return NumberFormat("@");
    default: return NumberFormat("General");
  }
}

NumberFormat::NumberFormat(std::string_view code) {
  for (std::string_view section : SplitSections(code)) sections_.push_back(ParseSection(section));
}

std::string NumberFormat::Show(double value, const ShownConventions& conventions, bool date1904, bool* notADate) const {
  if (notADate) *notADate = false;
  if (!std::isfinite(value)) return General(value, conventions);
  // Positive;negative;zero: a negative value shown by its own section has
  // no minus sign unless the section writes one.
  const Section* section = &sections_[0];
  bool minus = value < 0;
  if (value < 0 && sections_.size() >= 2) {
    section = &sections_[1];
    minus = false;
    value = -value;
  } else if (value == 0 && sections_.size() >= 3) {
    section = &sections_[2];
  }
  const ShownConventions& shown = section->locale ? *section->locale : conventions;
  return ShowBySection(*section, value, minus, shown, date1904, notADate);
}

}  // namespace cadastro
