// The rules both packet forms share: what makes a column description, a table
// parameter, a stored text and a change log acceptable. Each check returns
// false and says what is wrong in `why`, phrased to follow a location such as
// "row 12, column 'Nome': ".
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Status.h"
#include "TableData.h"

namespace ds {
namespace packet {

// Limits of a column description, the same as for a column defined by hand.
constexpr int kMinWidth = 1;
constexpr int kMaxWidth = 8192;
constexpr unsigned kKnownAttributes = DS_ATTR_HIDDENCOL | DS_ATTR_READONLY | DS_ATTR_REQUIRED |
                                      DS_ATTR_LINK | DS_ATTR_UNNAMED | DS_ATTR_FIXED;
constexpr unsigned kKnownStatus = DS_ROW_INSERTED | DS_ROW_MODIFIED | DS_ROW_DELETED | DS_ROW_REPLACED;

// A name from a packet, quoted for a message and cut to a readable length.
std::string Quoted(std::string_view name);

// Collects column names (or parameter names) and finds duplicates, case
// ignored the way column look-up ignores it.
class NameSet {
 public:
  // False when an equal name was added before.
  bool add(std::string_view name);

 private:
  std::unordered_set<std::u32string> folded_;
};

// Checks a column description read from a packet; `names` holds the columns before it.
Status CheckColumn(const Column& column, NameSet& names);
// Checks a table parameter read from a packet; `names` holds the parameters before it.
Status CheckParam(const Param& param, NameSet& names);

// A row status holds only known bits.
Status CheckStatus(unsigned status);

// Turns a cell's text into the form in which the table stores it. A text
// longer than the column's width is refused; trailing blanks are trimmed
// (into `scratch`, which `stored` then views).
// REQUIRES: `text` is valid UTF-8 of `code_points` code points, without NUL.
Status StoredCellText(std::string_view text, size_t code_points, const Column& column,
                      std::string& scratch, std::string_view& stored);

// Replays the change log over the stored rows and checks that each row's
// status is exactly what the log makes of it. The rows that the log creates
// (inserted rows and new versions) are the last rows, in log order; every
// other row is unchanged.
Status CheckLog(const TableData& table);

}  // namespace packet
}  // namespace ds
