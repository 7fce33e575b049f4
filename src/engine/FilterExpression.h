// Reading a filter expression. The one form accepted is
//
//     <field> like '<pattern>'
//
// The field is looked up among the columns with case ignored; "like" may be
// written in any case; a single quote ends a word, so no blank is needed
// before the pattern; inside the quotes two single quotes stand for one, and
// the pattern ends at the first single quote that is not doubled. Blanks may
// surround the words. The pattern keeps at most kMaxPatternLength characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Status.h"
#include "TableData.h"

namespace ds {

constexpr size_t kMaxPatternLength = 255;  // characters

struct FilterExpression {
  int column = -1;
  std::string pattern;  // quotes undone, cut to kMaxPatternLength characters
};

// Reads `text` against `columns`. Fails with DS_EBADFILTER for anything that
// is not the form above (the message saying what was expected where), or
// DS_ENOFIELD when the field does not exist.
Status ReadFilterExpression(std::string_view text, const std::vector<Column>& columns, FilterExpression& out);

// The column named `name` (case ignored), or -1.
int FindColumn(const std::vector<Column>& columns, std::string_view name);

}  // namespace ds
