/*
 * Reads one sheet of an XLSX package and hands its rows to a callback as the texts the cells show.
 * ReadXlsxSheet follows relationships from the package's root to the workbook, then to the chosen
 * sheet, the shared strings and the styles. The last two are read whole before the sheet, because
 * SheetHandler looks cells up in them while the sheet streams past. The handlers keep flags of the
 * elements they are inside, set in Start and cleared in End. Damage in a row throws ToolFailure,
 * when earlier rows may already have reached the callback.
 */
#include "XlsxReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "AsciiCase.h"
#include "ToolErrors.h"
#include "Translate.h"
#include "XmlStream.h"
#include "ZipReader.h"

namespace cadastro {
namespace {

struct Relationship {
  std::string type;
  std::string target;
};

// The relationships of one part: id to (type, target).
class RelationshipsHandler : public XmlHandler {
 public:
  std::map<std::string, Relationship> byId;

  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* id = XmlAttribute(attributes, "Id");
    const char* type = XmlAttribute(attributes, "Type");
    const char* target = XmlAttribute(attributes, "Target");
    // A relationship lacking one of the three is skipped, and a repeated id replaces the one
    // before it.
    if (id && type && target) byId[id] = {type, target};
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

  // The target of the first relationship whose type ends in `kind`.
  std::string TargetOfType(std::string_view kind) const {
    // The map runs in the order of the ids as strings, not of the file: of two relationships of
    // one kind, "rId10" is found before "rId2".
    for (const auto& [id, relationship] : byId) {
      const std::string& type = relationship.type;
      // Only the ending is compared, because the standard's transitional and strict forms begin
      // their type names differently.
      if (type.size() >= kind.size() && type.compare(type.size() - kind.size(), kind.size(), kind) == 0)
        return relationship.target;
    }
    // Callers take an empty target to mean that the package names no such part.
    return {};
  }
};

struct SheetEntry {
  std::string name;
  // The id to look up in the workbook's relationships, not a path.
  std::string relationship;
};

class WorkbookHandler : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  // Whether day numbers count from 1904 rather than 1900; it must reach each conversion of a day
  // number, or dates shift by about four years.
  bool date1904 = false;

  void Start(std::string_view name, const char** attributes) override {
    if (name == "sheet") {
      const char* sheetName = XmlAttribute(attributes, "name");
      const char* id = XmlAttribute(attributes, "id");
      if (sheetName && id) sheets.push_back({sheetName, id});
    } else if (name == "workbookPr") {
      const char* value = XmlAttribute(attributes, "date1904");
      date1904 = value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
    }
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// `otherwise` stands in for a missing attribute only: one that is present but does not begin with
// a number gives atoi's 0.
int NumberAttribute(const char** attributes, std::string_view name, int otherwise) {
  const char* value = XmlAttribute(attributes, name);
  return value ? std::atoi(value) : otherwise;
}

// The number format of each cell style (cellXfs), by its index.
class StylesHandler : public XmlHandler {
 public:
  std::map<int, std::string> customCodes;
  // A cell's "s" attribute is a position in this list, so each <xf> of cellXfs must add an entry,
  // even one without a format.
  std::vector<int> formatOfStyle;

  void Start(std::string_view name, const char** attributes) override {
    if (name == "numFmt") {
      const char* code = XmlAttribute(attributes, "formatCode");
      if (code) customCodes[NumberAttribute(attributes, "numFmtId", -1)] = code;
    } else if (name == "cellXfs") {
      // Styles parts also hold <xf> elements under cellStyleXfs; counting those would shift the
      // positions the cells refer to.
      inCellStyles_ = true;
    } else if (name == "xf" && inCellStyles_) {
      formatOfStyle.push_back(NumberAttribute(attributes, "numFmtId", 0));
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") inCellStyles_ = false;
  }
  void Text(std::string_view) override {}

 private:
  bool inCellStyles_ = false;
};

// "_x000D_" stands for the character U+000D in a workbook's strings, and
// "_x005F_" for the underscore that would otherwise begin such a code.
void DecodeEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A code takes seven characters, from the underscore at i to the one at i + 6, so that last
    // index must lie within the text.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      char* end = nullptr;
      const std::string hex = text.substr(i + 2, 4);
      const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
      // strtoul must use up all four characters. In "_x00G1_" it stops at the G, and the
      // underscore is then copied like any other character.
      if (end == hex.c_str() + 4) {
        // This lands on the closing underscore, and the loop's own step passes it. What was
        // decoded is not scanned again, so "_x005F_x000D_" becomes the literal text "_x000D_".
        i += 6;
        // A carriage return before a line feed is one line break, as shown.
        if (code == 0x0D && i + 1 < text.size() && text[i + 1] == '\n') continue;
        // The character is written as UTF-8. Four hexadecimal digits reach FFFF at most, so three
        // bytes are the longest form needed; 00E9 takes two, C3 A9.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        continue;
      }
    }
    out += text[i];
  }
  text = std::move(out);
}

// The text of a string item (<si> or <is>): its <t> elements joined, those of
// phonetic hints (<rPh>) left out.
class StringText {
 public:
  void Start(std::string_view name) {
    if (name == "t") inText_ = true;
    else if (name == "rPh") inPhonetic_ = true;
  }
  void End(std::string_view name) {
    if (name == "t") inText_ = false;
    else if (name == "rPh") inPhonetic_ = false;
  }
  void Text(std::string_view text, std::string& into) const {
    // A phonetic hint keeps its text in a <t> of its own inside <rPh>, so being inside a <t> is
    // not enough.
    if (inText_ && !inPhonetic_) into.append(text);
  }

 private:
  bool inText_ = false;
  bool inPhonetic_ = false;
};

// All the shared strings in one buffer, to keep a small cost per string.
class SharedStringsHandler : public XmlHandler {
 public:
  std::string text;
  // Where each string ends in `text`; it begins where the one before it ends, the first at 0.
  // "Ana", "" and "Rio" give "AnaRio" with ends 3, 3 and 6.
  std::vector<size_t> ends;

  void Start(std::string_view name, const char**) override {
    if (name == "si") {
      inItem_ = true;
      item_.clear();
    } else if (inItem_) {
      string_.Start(name);
    }
  }
  void End(std::string_view name) override {
    if (name == "si") {
      inItem_ = false;
      // Decoded only once the item is whole: an escape cut between two pieces of text would not be
      // recognised in either.
      DecodeEscapes(item_);
      text += item_;
      // An empty item gets its entry too, since cells refer to strings by position.
      ends.push_back(text.size());
    } else if (inItem_) {
      string_.End(name);
    }
  }
  void Text(std::string_view piece) override {
    if (inItem_) string_.Text(piece, item_);
  }

 private:
  bool inItem_ = false;
  std::string item_;
  StringText string_;
};

// "B12" -> column 2, "AA3" -> 27; 0 when the letters name no column within
// a sheet, or no row number follows them.
size_t ColumnOfReference(const char* reference) {
  size_t column = 0;
  const char* p = reference;
  for (; *p >= 'A' && *p <= 'Z'; ++p) {
    // The letters are digits from 1 to 26, with no zero: "AA" is 1, then 1 * 26 + 1 = 27.
    column = column * 26 + static_cast<size_t>(*p - 'A' + 1);
    // Tested at each letter, so that a long run of letters is refused before the number can
    // overflow.
    if (column > kSheetMaxColumns) return 0;
  }
  if (p == reference || *p < '1' || *p > '9') return 0;
  while (*p >= '0' && *p <= '9') ++p;
  return *p ? 0 : column;
}

// A row's number as written, digits only; 0 when it is none, a number past
// the sheet's last row when it is larger.
size_t RowNumber(const char* text) {
  size_t number = 0;
  const char* p = text;
  // Held at one past the last row at each digit, so no length of digits overflows and Start still
  // sees that the row is too large.
  for (; *p >= '0' && *p <= '9'; ++p) number = std::min(number * 10 + static_cast<size_t>(*p - '0'), kSheetMaxRows + 1);
  return p == text || *p ? 0 : number;
}

// The letters of a column: 1 -> "A", 27 -> "AA".
std::string ColumnLetters(size_t column) {
  std::string letters;
  // Taking 1 off first makes up for the missing zero digit: 28 gives 27 % 26 = 1, "B", then 27 /
  // 26 = 1, "A", so "AB". Column 0 gives no letters.
  for (; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

// Gathers a row's cells between the start and end of <row>, turning each into its shown text when
// its <c> ends. The strings and styles it is given must already be complete.
class SheetHandler : public XmlHandler {
 public:
  SheetHandler(const std::string& where, const SharedStringsHandler& strings, const StylesHandler& styles,
               const ShownConventions& conventions, bool date1904, const SheetRowFn& onRow, const SheetNoteFn& onNote)
      : where_(where),
        strings_(strings),
        styles_(styles),
        conventions_(conventions),
        date1904_(date1904),
        onRow_(onRow),
        onNote_(onNote) {}

  void Start(std::string_view name, const char** attributes) override {
    if (name == "row") {
      const char* number = XmlAttribute(attributes, "r");
      // A row without a number follows the one before it. That sum is at least 1, so the refusal
      // below is reached only with a number given, and its message can quote it.
      row_ = number ? RowNumber(number) : row_ + 1;
      if (row_ < 1)
        throw ToolFailure(
            Format(Tr("%1 is damaged: it holds a row numbered \"%2\", which is no row number"), where_, number));
      if (row_ > kSheetMaxRows)
        throw ToolFailure(
            Format(Tr("%1 is damaged: it holds a row beyond row %2, the last a sheet has"), where_, kSheetMaxRows));
      cells_.clear();
      column_ = 0;
      // Raised before the row's first cell, so the zeros rowOfColumn_ starts with never match a
      // row.
      ++rowSerial_;
    } else if (name == "c") {
      const char* reference = XmlAttribute(attributes, "r");
      // A cell without a reference stands right after the previous one: after C5 it is in column
      // 4, and at the start of a row in column 1.
      column_ = reference ? ColumnOfReference(reference) : column_ + 1;
      if (reference && column_ < 1)
        throw ToolFailure(
            Format(Tr("%1 is damaged: row %2 has a cell named \"%3\", which names no cell"), where_, row_, reference));
      // This must come before rowOfColumn_ is indexed with the column.
      if (column_ < 1 || column_ > kSheetMaxColumns)
        throw ToolFailure(
            Format(Tr("%1 is damaged: row %2 has a cell beyond the columns a sheet has"), where_, row_));
      // A cell named twice would show one of two texts, by the reader's choice.
      if (rowOfColumn_[column_ - 1] == rowSerial_)
        throw ToolFailure(Format(Tr("%1 is damaged: row %2 holds the cell %3 more than once"), where_, row_,
                                 ColumnLetters(column_) + std::to_string(row_)));
      rowOfColumn_[column_ - 1] = rowSerial_;
      const char* type = XmlAttribute(attributes, "t");
      // A cell that names no type holds a number.
      type_ = type ? type : "n";
      style_ = NumberAttribute(attributes, "s", 0);
      value_.clear();
    } else if (name == "v") {
      inValue_ = true;
    } else if (name == "is") {
      inInline_ = true;
    } else if (inInline_) {
      inlineText_.Start(name);
    }
  }

  void End(std::string_view name) override {
    if (name == "v") {
      inValue_ = false;
    } else if (name == "is") {
      inInline_ = false;
    } else if (inInline_) {
      inlineText_.End(name);
    } else if (name == "c") {
      std::string shown = Shown();
      if (!shown.empty()) {
        // Only a cell that shows something widens the row. With just B and D filled, the row has
        // four entries, the first and third empty, and empty cells after D add none.
        if (cells_.size() < column_) cells_.resize(column_);
        cells_[column_ - 1] = std::move(shown);
      }
    } else if (name == "row") {
      // A row that shows nothing is not reported, so the row numbers the callback receives can
      // have gaps.
      if (!cells_.empty()) onRow_(row_, cells_);
    }
  }

  void Text(std::string_view text) override {
    // Text outside <v> and <is> is dropped, a formula's <f> included: the result stored with the
    // formula is what counts.
    if (inValue_) value_.append(text);
    else if (inInline_) inlineText_.Text(text, value_);
  }

 private:
  std::string Shown() {
    if (type_ == "s") {
      if (value_.empty()) return value_;  // an empty cell, as some programs write one
      char* end = nullptr;
      const unsigned long index = std::strtoul(value_.c_str(), &end, 10);
      // The whole text must be a number and the index must exist, since ends[index] is read just
      // below.
      if (*end || index >= strings_.ends.size())
        throw ToolFailure(Format(Tr("%1 is damaged: row %2 refers to a shared string the workbook does not hold"),
                                 where_, row_));
      const size_t begin = index == 0 ? 0 : strings_.ends[index - 1];
      return strings_.text.substr(begin, strings_.ends[index] - begin);
    }
    if (type_ == "inlineStr") {
      DecodeEscapes(value_);
      return value_;
    }
    if (type_ == "b") {
      const bool yes = value_ == "1" || value_ == "true";
      if (conventions_.portuguese) return yes ? "VERDADEIRO" : "FALSO";
      return yes ? "TRUE" : "FALSE";
    }
    double number = 0;
    if (type_ == "d") {
      // An ISO 8601 date, shown by the cell's format as the day it stands for.
      const std::optional<double> serial = SerialOfIsoDate(value_, date1904_);
      // A value that is no such date is passed on as the text it is.
      if (!serial) return value_;
      number = *serial;
    } else {
      // A cell with a style but no value must stay empty here; strtod would make it 0.
      if (type_ != "n" || value_.empty()) return value_;  // str, e: the text stored
      char* end = nullptr;
      number = std::strtod(value_.c_str(), &end);
      if (*end) return value_;
    }
    bool notADate = false;
    std::string shown = FormatOfStyle().Show(number, conventions_, date1904_, &notADate);
    if (notADate && onNote_)
      onNote_(Format(Tr("row %1: cell %2 holds %3 in a date format, a day outside the dates a sheet shows: it is "
                        "imported as that number"),
                     row_, ColumnLetters(column_) + std::to_string(row_), shown));
    return shown;
  }

  const NumberFormat& FormatOfStyle() {
    // A style the workbook does not define falls back to format 0, as does an <xf> that names no
    // format.
    const int id = style_ >= 0 && static_cast<size_t>(style_) < styles_.formatOfStyle.size()
                       ? styles_.formatOfStyle[static_cast<size_t>(style_)]
                       : 0;
    auto known = formats_.find(id);
    if (known != formats_.end()) return known->second;
    // The workbook's own code comes first, even when its id is also that of a built-in format.
    const auto custom = styles_.customCodes.find(id);
    NumberFormat format = custom != styles_.customCodes.end() ? NumberFormat(custom->second)
                                                              : NumberFormat::BuiltIn(id, conventions_);
    // Each format is built once and kept for later cells. A std::map does not move its entries, so
    // the reference returned stays valid as others are added.
    return formats_.emplace(id, std::move(format)).first->second;
  }

  // These references are not copies: what they refer to must outlive the parsing of the sheet.
  const std::string& where_;
  const SharedStringsHandler& strings_;
  const StylesHandler& styles_;
  const ShownConventions& conventions_;
  bool date1904_;
  const SheetRowFn& onRow_;
  const SheetNoteFn& onNote_;
  std::map<int, NumberFormat> formats_;

  size_t row_ = 0;
  size_t column_ = 0;
  // The rows counted as they come, and for each column the last of them
  // that had a cell there: a cell met twice in one row is found without
  // clearing anything for each row.
  size_t rowSerial_ = 0;
  std::vector<size_t> rowOfColumn_ = std::vector<size_t>(kSheetMaxColumns, 0);
  std::vector<std::string> cells_;
  std::string type_;
  int style_ = 0;
  std::string value_;
  bool inValue_ = false;
  bool inInline_ = false;
  StringText inlineText_;
};

// A relationship's target, from the folder of the part that names it
// ("../x.xml" and "/xl/x.xml" included).
std::string Resolve(const std::string& folder, const std::string& target) {
  // A leading slash means the package's root, so the folder is left out.
  const std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : folder + target;
  std::vector<std::string> segments;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string segment = path.substr(start, slash - start);
    if (segment == "..") {
      // A ".." at the root has nothing to remove and is ignored. From "xl/", "../x.xml" drops "xl"
      // and gives "x.xml".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    // After the last segment this is past the path's end, which ends the loop.
    start = slash + 1;
  }
  std::string resolved;
  for (const std::string& segment : segments) resolved += (resolved.empty() ? "" : "/") + segment;
  return resolved;
}

// The folder keeps its final slash, or is empty at the root, so that a name can be appended
// directly.
std::string FolderOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

std::string RelationshipsOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels".
  return FolderOf(part) + "_rels/" + name + ".rels";
}

std::string SheetList(const std::vector<SheetEntry>& sheets) {
  std::string list;
  for (const SheetEntry& sheet : sheets) list += (list.empty() ? "" : ", ") + sheet.name;
  return list;
}

}  // namespace

void ReadXlsxSheet(std::string_view bytes, const std::string& fileName, const SheetChoice& choice,
                   const ShownConventions& conventions, const SheetRowFn& onRow, const SheetProgressFn& onProgress,
                   const SheetNoteFn& onNote) {
  ZipReader zip(bytes, fileName, ZipPartNames::kIgnoringAsciiCase);
  const auto notWorkbook = [&](const std::string& why) {
    // TRANSLATORS: %1 is a file's name, %2 what is wrong with it.
    return ToolFailure(Format(Tr("%1 is not an XLSX workbook: %2"), fileName, why));
  };

  // The usual place, kept when the package's root relationships are missing or name no workbook.
  std::string workbookPart = "xl/workbook.xml";
  if (zip.Has("_rels/.rels")) {
    RelationshipsHandler package;
    ReadXmlPart(zip, "_rels/.rels", package);
    const std::string target = package.TargetOfType("/officeDocument");
    if (!target.empty()) workbookPart = Resolve("", target);
  }
  if (!zip.Has(workbookPart)) throw notWorkbook(Format(Tr("it holds no %1"), workbookPart));
  WorkbookHandler workbook;
  ReadXmlPart(zip, workbookPart, workbook);
  const std::string relationshipsPart = RelationshipsOf(workbookPart);
  if (!zip.Has(relationshipsPart)) throw notWorkbook(Format(Tr("it holds no %1"), relationshipsPart));
  RelationshipsHandler relationships;
  ReadXmlPart(zip, relationshipsPart, relationships);
  if (workbook.sheets.empty()) throw notWorkbook(Format(Tr("%1 lists no sheet"), workbookPart));
  // Filled before the chosen name is looked up, so the caller has the names even when that sheet
  // is not found.
  if (choice.names)
    for (const SheetEntry& entry : workbook.sheets) choice.names->push_back(entry.name);

  const SheetEntry* sheet = &workbook.sheets.front();
  if (!choice.name.empty()) {
    sheet = nullptr;
    for (const SheetEntry& entry : workbook.sheets)
      if (SameNameIgnoringCase(entry.name, choice.name)) sheet = &entry;
    if (!sheet)
      throw ToolFailure(
          Format(Tr("%1 has no sheet named %2; its sheets are %3"), fileName, choice.name, SheetList(workbook.sheets)));
  }
  const std::string folder = FolderOf(workbookPart);
  const auto found = relationships.byId.find(sheet->relationship);
  if (found == relationships.byId.end())
    throw notWorkbook(Format(Tr("the sheet %1 has no part in %2"), sheet->name, relationshipsPart));
  const std::string sheetPart = Resolve(folder, found->second.target);

  // A workbook may have no shared strings; the list then stays empty, and a cell that refers to
  // one is reported as damage.
  SharedStringsHandler strings;
  const std::string stringsTarget = relationships.TargetOfType("/sharedStrings");
  if (!stringsTarget.empty() && zip.Has(Resolve(folder, stringsTarget)))
    ReadXmlPart(zip, Resolve(folder, stringsTarget), strings);
  StylesHandler styles;
  const std::string stylesTarget = relationships.TargetOfType("/styles");
  if (!stylesTarget.empty() && zip.Has(Resolve(folder, stylesTarget)))
    ReadXmlPart(zip, Resolve(folder, stylesTarget), styles);

  // A named variable, because the handler keeps a reference to it: a temporary would be gone
  // before the parsing below.
  const std::string where = fileName + ": " + sheetPart;
  SheetHandler handler(where, strings, styles, conventions, workbook.date1904, onRow, onNote);
  ReadXmlPart(zip, sheetPart, handler, onProgress);
}

}  // namespace cadastro
