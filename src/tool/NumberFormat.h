// NumberFormat: a number stored in an XLSX cell turned into the text the cell
// shows, by the cell's number format: the built-in ones a workbook names by
// number, and custom codes ("dd/mm/yyyy", "#,##0.00", "00000", "R$ #,##0.00",
// "000\.000\.000\-00") with their sections for positive, negative and zero
// values, digit placeholders (0 # ?), grouping, percent, scientific notation,
// quoted and escaped literals, and dates and times (d m y h s, AM/PM,
// elapsed [h], [hh], [mm], [ss]), and the locale a section names ("[$-409]",
// "[$-010409]"). Fractions ("# ?/?") and conditions are shown as General;
// Japanese era codes (g, e) are not known and show as the letters written.
// General shows the number the cell holds, as LibreOffice shows it: up to 15
// significant digits, in plain digits below 1e15 (see General in the source
// for small numbers).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cadastro {

// The conventions of the desktop the sheet is shown on: Excel takes the
// separators, the order of the short date and the names of months and days
// from the system's language, not from the file.
// A format may name a locale of its own ("[$-409]"): then its separators
// and names are that locale's (see LocaleConventions).
struct ShownConventions {
  std::string decimal = ".";
  std::string thousands = ",";
  bool dayFirst = false;     // the short date as 31/12/2024 rather than 12/31/2024
  bool portuguese = false;   // names of months and days, TRUE/FALSE
  // The names of the months and of the days (Sunday first) when they are not
  // those of English or Portuguese, as `portuguese` chooses.
  std::vector<std::string> months;
  std::vector<std::string> days;
};

// Brazilian Portuguese when LC_ALL, LC_NUMERIC or LANG (the first that is
// set) begins with "pt", English otherwise.
ShownConventions ShownConventionsFromEnvironment();

// The day count (with the time as its fraction) that an ISO 8601 date, as a
// cell of type "d" holds it ("2021-01-01", "2021-01-01T10:10:10.5Z",
// "10:10:10"), stands for in a workbook counting from 1900 or, with
// `date1904`, from 1904; none for any other text.
std::optional<double> SerialOfIsoDate(std::string_view text, bool date1904);

class NumberFormat {
 public:
  // The format that XLSX names by `id` (General for one it does not know).
  static NumberFormat BuiltIn(int id, const ShownConventions& conventions);
  explicit NumberFormat(std::string_view code);

  // `date1904`: the workbook counts days from 1904 instead of 1900. A value
  // that a date format cannot show as a date (before the calendar's first
  // day or after 31/12/9999) is shown as General; `notADate`, when given,
  // is set to whether that happened.
  std::string Show(double value, const ShownConventions& conventions, bool date1904, bool* notADate = nullptr) const;

  // The parsed code: one section for each of positive;negative;zero;text.
  enum class TokenKind { kLiteral, kDigit, kPoint, kComma, kPercent, kExponent, kDate, kText, kGeneral };
  struct Token {
    TokenKind kind;
    std::string text;  // the literal, the placeholder, the date part ("yyyy", "mm", "AM/PM", "[h]")
  };
  struct Section {
    std::vector<Token> tokens;
    bool date = false;
    bool general = false;
    bool grouping = false;
    bool exponent = false;
    bool twelveHours = false;
    int percent = 0;
    int scale = 0;  // thousands divided away by trailing commas
    std::optional<ShownConventions> locale;  // the one the section names, if any
  };

 private:
  std::vector<Section> sections_;
};

}  // namespace cadastro
