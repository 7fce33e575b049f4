// ValueCut: a value longer than its column, cut to fit (import --shorten) as
// a person would shorten it. The cut falls on the last word boundary within
// the width when one lies in the width's last third ("Avenida Presidente
// Getúlio Vargas" to 20 characters gives "Avenida Presidente"), and otherwise
// after the width's last character, since a word cut short still says more
// than a much shorter value. Whatever the cut leaves dangling at the end, a
// blank or a comma, semicolon, colon or dash, goes too ("Rua XV de Novembro,
// 8" gives "Rua XV de Novembro").
#pragma once

#include <unicode/uversion.h>

#include <cstddef>
#include <memory>
#include <string>

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace cadastro {

class ValueCut {
 public:
  ValueCut();
  ~ValueCut();
  ValueCut(const ValueCut&) = delete;
  ValueCut& operator=(const ValueCut&) = delete;

  // `text` cut to at most `width` characters. REQUIRES: valid UTF-8.
  std::string ToWidth(const std::string& text, size_t width);

 private:
  // Made at the first cut, and kept: making it costs far more than a cut.
  std::unique_ptr<icu::BreakIterator> words_;
  bool made_ = false;
};

}  // namespace cadastro
