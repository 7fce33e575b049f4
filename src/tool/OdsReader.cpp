/*
 * Reads content.xml through an XML handler that gathers one sheet's text cell by cell and hands
 * finished rows to the caller's callback. Start and End keep the state: the active sheet, the
 * current row, the open cell and paragraph, and the depth of a skipped element. Rows go out while
 * the part is still being parsed, so a failure further on can come after earlier rows were
 * delivered. Repeat counts are checked against the sheet's limits before they are turned into
 * cells.
 */
#include "OdsReader.h"

#include <cstdlib>
#include <vector>

#include "AsciiCase.h"
#include "ToolErrors.h"
#include "Translate.h"
#include "XmlStream.h"
#include "ZipReader.h"

namespace cadastro {
namespace {

// Spaces that text:s elements stand for, in a whole sheet: enough for any
// real sheet, and far from what a few bytes could otherwise ask for.
constexpr size_t kMostExpandedSpaces = size_t{1} << 26;

// A missing, zero or non-numeric count is taken as 1. A huge one is cut to rows times columns of a
// sheet, so that sums made with it, such as column_ + cellRepeat_, cannot wrap around.
size_t CountAttribute(const char** attributes, std::string_view name) {
  const char* value = XmlAttribute(attributes, name);
  if (!value) return 1;
  const unsigned long long count = std::strtoull(value, nullptr, 10);
  return count < 1 ? 1 : count > kSheetMaxRows * kSheetMaxColumns ? kSheetMaxRows * kSheetMaxColumns : count;
}

class ContentHandler : public XmlHandler {
 public:
  ContentHandler(std::string where, const SheetChoice& choice, const SheetRowFn& onRow)
      : where_(std::move(where)), choice_(choice), onRow_(onRow) {}

  std::vector<std::string> tables;  // every sheet's name, in order
  bool found = false;

  void Start(std::string_view name, const char** attributes) override {
    // The depth inside a skipped element: StartInCell sets it to 1, a nested start adds one and an
    // end takes one off, so reading resumes once the element that began the skipping closes.
    if (skipping_ > 0) {
      ++skipping_;
      return;
    }
    if (inCell_) {
      StartInCell(name, attributes);
      return;
    }
    if (name == "table") {
      const char* tableName = XmlAttribute(attributes, "name");
      tables.emplace_back(tableName ? tableName : "");
      // An empty choice takes the first sheet. After a match, later sheets of the same name are
      // only listed in tables.
      active_ = !found && (choice_.name.empty() || SameNameIgnoringCase(tables.back(), choice_.name));
      if (active_) found = true;
      row_ = 0;
    } else if (!active_) {
      return;
    } else if (name == "table-row") {
      rowRepeat_ = CountAttribute(attributes, "number-rows-repeated");
      cells_.clear();
      column_ = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      inCell_ = true;
      cellRepeat_ = CountAttribute(attributes, "number-columns-repeated");
      text_.clear();
      paragraphs_ = 0;
    }
  }

  void End(std::string_view name) override {
    if (skipping_ > 0) {
      --skipping_;
      return;
    }
    if (inCell_) {
      if (name == "table-cell" || name == "covered-table-cell") EndCell();
      else if (name == "p" || name == "h") inParagraph_ = false;
      return;
    }
    if (!active_) return;
    if (name == "table") active_ = false;
    else if (name == "table-row") EndRow();
  }

  // Characters between paragraphs, such as the indentation of the XML, do not belong to the cell's
  // text.
  void Text(std::string_view text) override {
    if (skipping_ == 0 && inCell_ && inParagraph_) text_.append(text);
  }

 private:
  void StartInCell(std::string_view name, const char** attributes) {
    if (name == "annotation" || name == "note" || name == "table") {
      skipping_ = 1;  // a comment is no part of what the cell shows
    } else if (name == "p" || name == "h") {
      // The break goes before every paragraph but the first, counted even when empty: an empty
      // paragraph followed by "b" gives a line break and then "b".
      if (paragraphs_++ > 0) text_ += '\n';
      inParagraph_ = true;
    } else if (inParagraph_ && name == "s") {
      const size_t count = CountAttribute(attributes, "c");
      // spaces_ stays within the limit, so the subtraction cannot wrap, and a refused count is
      // never appended.
      if (count > kMostExpandedSpaces - spaces_)
        throw ToolFailure(Format(Tr("%1 asks for more spaces than a sheet could show"), where_));
      spaces_ += count;
      text_.append(count, ' ');
    } else if (inParagraph_ && name == "tab") {
      text_ += '\t';
    } else if (inParagraph_ && name == "line-break") {
      text_ += '\n';
    }
  }

  void EndCell() {
    inCell_ = false;
    inParagraph_ = false;
    if (column_ + cellRepeat_ > kSheetMaxColumns) {
      // Empty cells repeated to the sheet's last column are the usual end of a row.
      if (text_.empty()) {
        // With column_ at the limit, a later cell with text in the same row is refused.
        column_ = kSheetMaxColumns;
        return;
      }
      throw ToolFailure(Format(Tr("%1: row %2 has more cells than a sheet has columns"), where_, row_ + 1));
    }
    // Empty cells only move column_ on, and the gap is filled when a cell with text follows. With
    // column_ at 2 and cells_ empty, "x" repeated 3 times gives two empty cells and three "x", and
    // column_ becomes 5. Empty cells at the end of a row therefore never reach the receiver.
    if (!text_.empty()) {
      if (cellRepeat_ > 1) Expand(cellRepeat_ - 1);
      cells_.resize(column_);
      cells_.insert(cells_.end(), cellRepeat_, text_);
    }
    column_ += cellRepeat_;
  }

  void EndRow() {
    // A row without text is counted but not handed on: with row_ at 4 and a repeat of 3, the next
    // row is number 8. The count stops at the last row instead of failing, so empty filler rows
    // may run past it.
    if (cells_.empty()) {
      row_ = row_ + rowRepeat_ > kSheetMaxRows ? kSheetMaxRows : row_ + rowRepeat_;
      return;
    }
    if (row_ + rowRepeat_ > kSheetMaxRows)
      throw ToolFailure(Format(Tr("%1: the sheet repeats rows beyond the %2 a sheet has"), where_, kSheetMaxRows));
    // Only the extra copies count: a row of 4 cells repeated 3 times adds 8.
    if (rowRepeat_ > 1) Expand((rowRepeat_ - 1) * cells_.size());
    // Each repetition gets cells of its own: the receiver may move from them.
    std::vector<std::string> cells;
    for (size_t i = 0; i < rowRepeat_; ++i) {
      cells = cells_;
      onRow_(++row_, cells);
    }
  }

  // Counts cells that a repeat makes out of one written cell.
  void Expand(size_t cells) {
    if (cells > kSheetMaxRepeatedCells - repeated_)
      throw ToolFailure(Format(Tr("%1 repeats more cells than %2, more than a register's sheet holds"), where_,
                               kSheetMaxRepeatedCells));
    repeated_ += cells;
  }

  std::string where_;
  // Held by reference, like onRow_, so both must outlive the handler.
  const SheetChoice& choice_;
  const SheetRowFn& onRow_;
  bool active_ = false;
  size_t skipping_ = 0;
  size_t row_ = 0;
  size_t rowRepeat_ = 1;
  size_t column_ = 0;
  std::vector<std::string> cells_;
  bool inCell_ = false;
  bool inParagraph_ = false;
  size_t cellRepeat_ = 1;
  size_t paragraphs_ = 0;
  std::string text_;
  // Like repeated_, a total for the whole sheet that no row or cell resets, so many small counts
  // reach the limit as one large count does.
  size_t spaces_ = 0;
  size_t repeated_ = 0;
};

// Whether the manifest says that any entry is encrypted: a spreadsheet saved
// with a password.
class ManifestHandler : public XmlHandler {
 public:
  bool encrypted = false;

  void Start(std::string_view name, const char**) override { encrypted = encrypted || name == "encryption-data"; }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

}  // namespace

void ReadOdsSheet(std::string_view bytes, const std::string& fileName, const SheetChoice& choice,
                  const SheetRowFn& onRow, const SheetProgressFn& onProgress) {
  ZipReader zip(bytes, fileName, ZipPartNames::kExact);
  if (zip.Has("META-INF/manifest.xml")) {
    ManifestHandler manifest;
    ReadXmlPart(zip, "META-INF/manifest.xml", manifest);
    if (manifest.encrypted) zip.RefuseProtectedByPassword();
  }
  if (!zip.Has("content.xml"))
    throw ToolFailure(Format(Tr("%1 is not an OpenDocument spreadsheet: it holds no content.xml"), fileName));
  ContentHandler content(fileName + ": content.xml", choice, onRow);
  ReadXmlPart(zip, "content.xml", content, onProgress);
  // Filled in before the failures below, so the caller has the names even when none matched.
  if (choice.names) *choice.names = content.tables;
  if (content.found) return;
  if (content.tables.empty()) throw ToolFailure(Format(Tr("%1 holds no sheet"), fileName));
  // Reached only when a name was asked for, since an empty one matches the first sheet.
  std::string list;
  for (const std::string& table : content.tables) list += (list.empty() ? "" : ", ") + table;
  throw ToolFailure(Format(Tr("%1 has no sheet named %2; its sheets are %3"), fileName, choice.name, list));
}

}  // namespace cadastro
