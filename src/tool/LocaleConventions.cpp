/*
 * Asks ICU for the conventions of a locale id found in a number format's bracket. TakeBracket
 * stores the result in the section it is parsing, and Show prefers it to the desktop's
 * conventions. Any failure gives nullopt, so Show falls back to the desktop's.
 */
#include "LocaleConventions.h"

#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <string>

namespace cadastro {

std::optional<ShownConventions> ConventionsOfLocaleId(uint32_t lcid) {
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(lcid & 0xFFFF, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0) return std::nullopt;
  const icu::Locale locale(name);
  const icu::DecimalFormatSymbols numbers(locale, status);
  const icu::DateFormatSymbols dates(locale, status);
  // ICU calls leave a failed status as it is, so one check covers both constructors.
  if (U_FAILURE(status)) return std::nullopt;

  ShownConventions conventions;
  // toUTF8String appends, so any default separator must be cleared first.
  conventions.decimal.clear();
  conventions.thousands.clear();
  numbers.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(conventions.decimal);
  numbers.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol).toUTF8String(conventions.thousands);
  conventions.portuguese = std::string(locale.getLanguage()) == "pt";
  int32_t count = 0;
  const icu::UnicodeString* months = dates.getMonths(count);
  for (int32_t i = 0; i < count && i < 12; ++i) months[i].toUTF8String(conventions.months.emplace_back());
  // ICU counts the days from 1 (Sunday); its first entry is empty.
  const icu::UnicodeString* days = dates.getWeekdays(count);
  for (int32_t i = 1; i < count && i <= 7; ++i) days[i].toUTF8String(conventions.days.emplace_back());
  // MonthName and DayName index these lists without a bounds check, so a short list must not get
  // out.
  if (conventions.months.size() != 12 || conventions.days.size() != 7) return std::nullopt;
  return conventions;
}

}  // namespace cadastro
