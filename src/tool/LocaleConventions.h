// LocaleConventions: the separators and the names of months and days of a
// locale that a number format names by its Windows locale id ("[$-409]" for
// English (United States), "[$-416]" for Portuguese (Brazil)), so that the
// cell shows them as the format asks whatever the desktop's language. Taken
// from ICU's data for that locale.
#pragma once

#include <cstdint>
#include <optional>

#include "NumberFormat.h"

namespace cadastro {

// The conventions of the locale `lcid` names (its low 16 bits; the higher
// ones choose a calendar or digits, which are left as they are), or none
// when it names no locale ICU knows.
std::optional<ShownConventions> ConventionsOfLocaleId(uint32_t lcid);

}  // namespace cadastro
