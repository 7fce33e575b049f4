// Numbered places in a message: each value where its number stands, in the
// order the translation chose, and nothing else of the text touched.
#include <gtest/gtest.h>

#include "Translate.h"

namespace cadastro {
namespace {

TEST(MessageFormat, PutsEachValueWhereItsNumberStands) {
  struct Case {
    const char* pattern;
    std::vector<std::string> values;
    std::string expected;
  } cases[] = {
      {"line %1: %2", {"3", "Nome"}, "line 3: Nome"},
      {"%2 em %1 (%2)", {"a.csv", "7"}, "7 em a.csv (7)"},
      // A value is never read again for places.
      {"%1 and %2", {"%2", "x"}, "%2 and x"},
      // A % that starts no place, or a place without its value, stays as it is.
      {"100% of %1, %0 %a %3 %", {"it"}, "100% of it, %0 %a %3 %"},
      {"", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValues(c.pattern, c.values), c.expected) << c.pattern;
  EXPECT_EQ(Format("%1 of %2 in %3", size_t{2}, 7, std::string("cadastro.xml")), "2 of 7 in cadastro.xml");
}

}  // namespace
}  // namespace cadastro
