// The XLSX and ODS readers against what LibreOffice shows of the same
// workbooks (its CSV export of the cells as shown, made with the workbooks by
// sheets/make_fixtures.py), and against damaged and hostile files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CsvReader.h"
#include "NumberFormat.h"
#include "OdsReader.h"
#include "ToolErrors.h"
#include "XlsxReader.h"
#include "ZipReader.h"
#include "ZipWriter.h"

namespace cadastro {
namespace {

// Returns the file's whole content, unlike a helper that hands out its path. A file that cannot be
// opened gives an empty string here, so a misspelt fixture name shows up as a failed comparison or
// as an unexpected refusal.
std::string Fixture(const std::string& name) {
  // Binary mode keeps zip bytes and the CSV's line ends as they are on disk on every platform.
  std::ifstream file(std::string(CADASTRO_SHEET_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Rows as one text, "row: cell|cell", the empty cells after a row's last
// text and rows without text left out.
class RowText {
 public:
  // Takes the cells by value, since trimming must not change the row the caller still holds. The
  // row number is the caller's, so skipped rows show as gaps: row 6 with "m", "", "x", "" becomes
  // "6: m||x".
  void Add(size_t row, std::vector<std::string> cells) {
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    // With this a reader that reports an empty row and one that passes over it give the same text,
    // so tests do not depend on which it does.
    if (cells.empty()) return;
    text_ += std::to_string(row) + ":";
    // Empty cells between texts keep their bar, which pins each text to its column. Texts are not
    // escaped: a line break inside a cell goes into the result as it is.
    for (size_t i = 0; i < cells.size(); ++i) text_ += (i ? "|" : " ") + cells[i];
    text_ += "\n";
  }
  // The reference lasts as long as this object; the helpers below return a copy, as their RowText
  // is local.
  const std::string& Text() const { return text_; }

 private:
  // Rows are appended in the order they arrive and not sorted, so a comparison also checks the
  // order of the reader's calls.
  std::string text_;
};

// Numbers the records by its own count and ignores the callback's first argument. The comparison
// with ReadRows rests on record n of the CSV being row n of the sheet, so empty rows must be
// present in the CSV as records.
std::string ShownByLibreOffice(const std::string& csvName) {
  RowText rows;
  size_t record = 0;
  const std::string csv = Fixture(csvName);
  CsvReader::Read(csv, ',', [&](size_t, std::vector<std::string>& values) { rows.Add(++record, values); });
  return rows.Text();
}

// The name does two jobs: it is the one the reader is given for its messages, and its ending picks
// the reader. Whatever does not end in lower-case ".ods" goes to the XLSX reader, whatever the
// bytes hold, which lets a test give one format's bytes to the other's reader. The conventions
// reach the XLSX reader only.
std::string ReadRows(const std::string& bytes, const std::string& name, const SheetChoice& choice = {},
                     const ShownConventions& conventions = {}) {
  RowText rows;
  const SheetRowFn onRow = [&](size_t row, const std::vector<std::string>& cells) { rows.Add(row, cells); };
  // The size check must come first: for a name under four characters, size() - 4 wraps around and
  // compare would throw std::out_of_range.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ods") == 0)
    ReadOdsSheet(bytes, name, choice, onRow);
  else
    ReadXlsxSheet(bytes, name, choice, conventions, onRow);
  return rows.Text();
}

// Reading `bytes` is refused with a message that holds `expected`.
std::string Refusal(const std::string& bytes, const std::string& name, const SheetChoice& choice = {}) {
  // Only ToolFailure counts as a refusal. An exception of another type passes through and fails
  // the test, so a crash in a parser is not mistaken for a proper message.
  try {
    // The rows are dropped, including those reported before the reader came to the damage.
    ReadRows(bytes, name, choice);
  } catch (const ToolFailure& e) {
    // The message is copied into the returned string before the exception goes away.
    return e.what();
  }
  // This text holds none of the messages the tests expect, so a file that is read after all fails
  // its check and says why.
  return "(read without a refusal)";
}

// The counterpart of a default ShownConventions, which shows numbers and dates the English way:
// 1234567.891 under "#,##0.00" is 1.234.567,89 here and 1,234,567.89 there, and day 45366 in the
// short date is 15/03/2024 against 3/15/2024.
ShownConventions Portuguese() {
  ShownConventions conventions;
  conventions.decimal = ',';
  conventions.thousands = '.';
  conventions.dayFirst = true;
  conventions.portuguese = true;
  return conventions;
}

// Compares whole sheets as text, so a wrong value, column, row number or order fails alike. The
// ODS workbook stands here once, as ReadRows passes no conventions to its reader.
TEST(SheetReader, ShowsWhatLibreOfficeShows) {
  struct Case {
    const char* workbook;
    bool portuguese;
  } cases[] = {
      {"openpyxl.xlsx", false},   {"openpyxl.xlsx", true},  {"libreoffice.xlsx", false}, {"libreoffice.xlsx", true},
      {"libreoffice.ods", false}, {"handmade.xlsx", false}, {"general.xlsx", false},     {"general.xlsx", true},
      {"formats.xlsx", false},    {"formats.xlsx", true},
  };
  for (const Case& c : cases) {
    // The CSV's name is the workbook's full name plus the language: openpyxl.xlsx is checked
    // against openpyxl.xlsx.pt.csv or openpyxl.xlsx.en.csv. A new case needs that file among the
    // fixtures.
    const std::string shown = std::string(c.workbook) + (c.portuguese ? ".pt.csv" : ".en.csv");
    SCOPED_TRACE(shown);
    EXPECT_EQ(ReadRows(Fixture(c.workbook), c.workbook, {}, c.portuguese ? Portuguese() : ShownConventions{}),
              ShownByLibreOffice(shown));
  }
}

// Sheet names match in any case: "SEGUNDA" finds Segunda and "outra" finds Outra. In "2: |segunda"
// the text stands in the second column, with an empty cell before it.
TEST(SheetReader, ReadsTheSheetNamed) {
  struct Case {
    const char* workbook;
    const char* sheet;
    std::string rows;
  } cases[] = {
      {"handmade.xlsx", "Segunda", "2: |segunda\n"},
      {"handmade.xlsx", "SEGUNDA", "2: |segunda\n"},
      {"openpyxl.xlsx", "Outra", "1: Nome|Emdereco|Cidade\n2: Hugo|Rua B|Lima\n"},
      {"libreoffice.ods", "outra", "1: Nome|Emdereco|Cidade\n2: Hugo|Rua B|Lima\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.workbook) + " " + c.sheet);
    EXPECT_EQ(ReadRows(Fixture(c.workbook), c.workbook, {c.sheet}), c.rows);
  }
  // Compares the whole message, which fixes the list of sheets and its order too. The file is
  // called by the name passed in, not by the fixture's.
  EXPECT_EQ(Refusal(Fixture("handmade.xlsx"), "h.xlsx", {"Terceira"}),
            "h.xlsx has no sheet named Terceira; its sheets are Primeira, Segunda");
  EXPECT_EQ(Refusal(Fixture("libreoffice.ods"), "l.ods", {"Terceira"}),
            "l.ods has no sheet named Terceira; its sheets are Clientes, Outra");
}

// A zip of hand-written parts.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  // The parts come as a list, not a map, so that they are written in the order given and one name
  // can appear twice, which the tests of doubled entries need.
  ZipWriter zip;
  for (const auto& [name, text] : parts) {
    zip.Begin(name, false);
    zip.Write(text);
    zip.End();
  }
  return zip.Finish();
}

// The one sheet's r:id "a" must equal the Id in the relationships; that link leads the reader to
// the sheet's part.
const std::string kWorkbook =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>";
// The target is relative to the folder of the workbook part, so "sheet.xml" means xl/sheet.xml,
// the name under which Workbook stores the sheet.
const std::string kRelationships =
    "<Relationships><Relationship Id=\"a\" Type=\"t/worksheet\" Target=\"sheet.xml\"/></Relationships>";

// Holds no shared strings and no styles. A cell of type "s" therefore refers to a string that is
// not there, which one of the refusals relies on.
std::string Workbook(const std::string& sheet) {
  return Zip({{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRelationships}, {"xl/sheet.xml", sheet}});
}

// Takes the rows of a single table named S as XML text. The mimetype entry comes first, where an
// OpenDocument package has it.
std::string Spreadsheet(const std::string& table) {
  return Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
              {"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
                              "<office:body><office:spreadsheet><table:table table:name=\"S\">" +
                                  table + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
}

TEST(SheetReader, OdsCellsAsShown) {
  // Repeated rows and cells count as many as they stand for; a covered cell
  // of a merged area is empty; spaces, tabs, line breaks and paragraphs
  // stay; a comment is no part of the text.
  const std::string rows = ReadRows(
      Spreadsheet("<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
                  "table:number-columns-repeated=\"2\"><text:p>a</text:p></table:table-cell></table:table-row>"
                  "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>"
                  "<table:table-row><table:table-cell table:number-columns-spanned=\"2\"><text:p>m</text:p>"
                  "</table:table-cell><table:covered-table-cell/><table:table-cell><office:annotation><text:p>note"
                  "</text:p></office:annotation><text:p><text:s text:c=\"2\"/>x<text:s/> y<text:tab/>z</text:p>"
                  "<text:p>two<text:line-break/><text:span>three</text:span></text:p></table:table-cell>"
                  "</table:table-row>"
                  "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"),
      "s.ods");
  // Rows 1 and 2 come from one repeated element; the three empty rows give no text but still
  // count, so the next one is row 6. There "m" is followed by the covered cell, and the third cell
  // starts with the two spaces of text:c="2". Between x and y stand one space from text:s and one
  // from the text itself. The last row's 16384 empty cells add nothing.
  EXPECT_EQ(rows, "1: a|a\n2: a|a\n6: m||  x  y\tz\ntwo\nthree\n");
}

// A workbook whose relationships name its parts in another case than the
// zip's entries do, as they may in a package, whose names ignore case.
std::string WorkbookNamedInAnotherCase(const std::string& sheet, const std::string& strings) {
  // The relationships lead to xl/Sheet.XML and xl/sharedStrings.xml, while the entries are
  // xl/sheet.xml and xl/SharedStrings.xml; the workbook's own name and that of its relationships
  // differ in case as well. Reading any cell through this workbook thus tests the matching of
  // names too.
  return Zip({{"XL/Workbook.xml", kWorkbook},
              {"xl/_rels/WORKBOOK.xml.rels",
               "<Relationships><Relationship Id=\"a\" Type=\"t/worksheet\" Target=\"Sheet.XML\"/>"
               "<Relationship Id=\"b\" Type=\"t/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
              {"xl/sheet.xml", sheet},
              {"xl/SharedStrings.xml", strings}});
}

// Shared strings are counted from 0, so index 1 is "Rua A". An empty cell without a reference
// still takes up its column: in the second case "Rua A" lands in the third one, with an empty cell
// before it.
TEST(SheetReader, XlsxCellsAsShown) {
  const std::string strings = "<sst><si><t>Ana</t></si><si><t>Rua A</t></si></sst>";
  struct Case {
    const char* what;
    const char* cells;
    const char* rows;
  } cases[] = {
      {"shared strings", "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>", "1: Ana|Rua A\n"},
      {"a shared-string cell with an empty value", "<c t=\"s\"><v>0</v></c><c t=\"s\"><v/></c><c t=\"s\"><v>1</v></c>",
       "1: Ana||Rua A\n"},
      {"a shared-string cell without a value", "<c t=\"s\"/><c t=\"s\"><v>1</v></c>", "1: |Rua A\n"},
      {"a row of empty shared-string cells", "<c r=\"B1\" t=\"s\"/><c r=\"C1\" t=\"s\"><v></v></c>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sheet =
        std::string("<worksheet><sheetData><row r=\"1\">") + c.cells + "</row></sheetData></worksheet>";
    EXPECT_EQ(ReadRows(WorkbookNamedInAnotherCase(sheet, strings), "c.xlsx"), c.rows);
  }
}

// A number in a date format that is no day of the calendar is shown as the
// number, and the reader says so.
TEST(SheetReader, TellsOfANumberInADateFormatThatIsNoDate) {
  // A cell's s="1" counts from 0 into cellXfs, so it picks the second xf, whose format 14 is the
  // built-in short date. The workbook part mentions no id "c": the styles have to be found through
  // the relationships alone.
  const std::string workbook =
      Zip({{"xl/workbook.xml", kWorkbook},
           {"xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"a\" Type=\"t/worksheet\" Target=\"sheet.xml\"/>"
            "<Relationship Id=\"c\" Type=\"t/styles\" Target=\"styles.xml\"/></Relationships>"},
           {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
           {"xl/sheet.xml",
            "<worksheet><sheetData><row r=\"3\"><c r=\"A3\" s=\"1\"><v>45366</v></c>"
            "<c r=\"B3\" s=\"1\"><v>123412345678901</v></c><c r=\"C3\" s=\"1\"><v>-1</v></c>"
            "</row></sheetData></worksheet>"}});
  RowText rows;
  std::string notes;
  // Called directly, as ReadRows has no way to collect the notes.
  ReadXlsxSheet(
      workbook, "d.xlsx", {}, ShownConventions{},
      [&](size_t row, const std::vector<std::string>& cells) { rows.Add(row, cells); }, nullptr,
      [&](const std::string& note) { notes += note + "\n"; });
  // Of three cells in one format, 45366 becomes a date; the other two keep their digits and the
  // row is not refused.
  EXPECT_EQ(rows.Text(), "3: 3/15/2024|123412345678901|-1\n");
  // One note for each cell concerned, in cell order, and none for A3; comparing the whole text
  // also catches a note given twice.
  EXPECT_EQ(notes,
            "row 3: cell B3 holds 123412345678901 in a date format, a day outside the dates a sheet shows: it is "
            "imported as that number\n"
            "row 3: cell C3 holds -1 in a date format, a day outside the dates a sheet shows: it is imported as that "
            "number\n");
}

// Several limits are tried just past their edge or by product. Row 1048577 is one beyond the last.
// 1000000 rows of 16000 cells keep each count within a sheet's size, yet stand for 16000000000
// cells, far over 16777216. Names that differ in case only clash in a workbook, while a
// spreadsheet's must match exactly, so Content.xml does not serve as content.xml.
TEST(SheetReader, RefusesDamagedAndHostileFiles) {
  const std::string zipEnd = "it is not a zip archive, or one cut short or damaged";
  // Has text, so the rows repeated past the end are not merely empty ones.
  const std::string cell = "<table:table-cell><text:p>x</text:p></table:table-cell>";
  struct Case {
    const char* what;
    // A std::string and not a char pointer, since binary contents hold zero bytes that would end a
    // C string.
    std::string bytes;
    // Also selects the reader through its ending, so it need not fit the bytes.
    const char* name;
    std::string expected;  // a part of the message
  } cases[] = {
      {"a zip cut off in its middle", Fixture("truncated.xlsx"), "t.xlsx", "t.xlsx cannot be read: " + zipEnd},
      {"an XLSX saved with a password", Fixture("password.xlsx"), "p.xlsx",
       "p.xlsx cannot be read: it is protected by a password; open it in its program and save it again without one"},
      {"an ODS saved with a password", Fixture("password.ods"), "p.ods",
       "p.ods cannot be read: it is protected by a password; open it in its program and save it again without one"},
      {"a workbook of the binary format named .xlsx",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), "b.xlsx",
       "b.xlsx cannot be read: it is a workbook of the older binary format (.xls), not XLSX"},
      {"a CSV file named .xlsx", "Nome,Emdereco,Cidade\r\nAna,,\r\n", "c.xlsx", zipEnd},
      {"an empty file", "", "e.ods", zipEnd},
      {"a sheet unpacking past the cap", Fixture("bomb.xlsx"), "b.xlsx",
       "xl/sheets/first.xml unpacks to more than a part may (1024 MiB each, 2048 MiB in all)"},
      {"a sheet unpacking to more than its entry claims", Fixture("lying-bomb.xlsx"), "l.xlsx",
       "xl/sheets/first.xml is damaged (its bytes do not match the checksum"},
      {"a spreadsheet given as a workbook", Fixture("libreoffice.ods"), "o.xlsx",
       "o.xlsx is not an XLSX workbook: it holds no xl/workbook.xml"},
      {"a workbook given as a spreadsheet", Fixture("openpyxl.xlsx"), "x.ods",
       "x.ods is not an OpenDocument spreadsheet: it holds no content.xml"},
      {"XML that breaks off", Workbook("<worksheet><sheetData><row>"), "w.xlsx",
       "w.xlsx: xl/sheet.xml, line 1: the XML is damaged ("},
      {"entities declared in a document type", Workbook("<!DOCTYPE w [<!ENTITY a \"aaaa\">]><w>&a;</w>"), "d.xlsx",
       "d.xlsx: xl/sheet.xml holds a document type declaration"},
      {"a row beyond the sheet", Workbook("<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>"),
       "r.xlsx", "it holds a row beyond row 1048576, the last a sheet has"},
      {"a row numbered with a sign", Workbook("<worksheet><sheetData><row r=\"-5\"/></sheetData></worksheet>"),
       "r.xlsx", "it holds a row numbered \"-5\", which is no row number"},
      {"a cell named with a sign",
       Workbook("<worksheet><sheetData><row r=\"2\"><c r=\"-5\"><v>1</v></c></row></sheetData></worksheet>"), "c.xlsx",
       "row 2 has a cell named \"-5\", which names no cell"},
      {"a cell named twice in its row",
       Workbook("<worksheet><sheetData><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c>"
                "<c r=\"A2\"><v>3</v></c></row></sheetData></worksheet>"),
       "c.xlsx", "xl/sheet.xml is damaged: row 2 holds the cell A2 more than once"},
      {"two entries of one name",
       Zip({{"xl/workbook.xml", kWorkbook},
            {"xl/_rels/workbook.xml.rels", kRelationships},
            {"xl/sheet.xml", "<worksheet/>"},
            {"xl/sheet.xml", "<worksheet/>"}}),
       "t.xlsx", "t.xlsx cannot be read: it holds two entries named xl/sheet.xml"},
      {"two names of a workbook that differ in case only",
       Zip({{"xl/workbook.xml", kWorkbook},
            {"xl/_rels/workbook.xml.rels", kRelationships},
            {"xl/sheet.xml", "<worksheet/>"},
            {"xl/Sheet.xml", "<worksheet/>"}}),
       "t.xlsx", "it holds both xl/sheet.xml and xl/Sheet.xml, one name in a workbook"},
      {"two entries of one name in a spreadsheet",
       Zip({{"content.xml", "<document-content/>"}, {"content.xml", "<document-content/>"}}), "t.ods",
       "it holds two entries named content.xml"},
      {"a spreadsheet's content named in another case", Zip({{"Content.xml", "<document-content/>"}}), "n.ods",
       "n.ods is not an OpenDocument spreadsheet: it holds no content.xml"},
      {"a shared string that is not there",
       Workbook("<worksheet><sheetData><row><c t=\"s\"><v>3</v></c></row></sheetData></worksheet>"), "s.xlsx",
       "refers to a shared string the workbook does not hold"},
      {"rows repeated past the sheet's end",
       Spreadsheet("<table:table-row table:number-rows-repeated=\"2000000\">" + cell + "</table:table-row>"), "r.ods",
       "repeats rows beyond the 1048576 a sheet has"},
      {"repeats standing for billions of cells",
       Spreadsheet("<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
                   "table:number-columns-repeated=\"16000\"><text:p>x</text:p></table:table-cell></table:table-row>"),
       "c.ods", "repeats more cells than 16777216"},
      {"spaces standing for gigabytes",
       Spreadsheet("<table:table-row><table:table-cell><text:p><text:s text:c=\"4000000000\"/></text:p>"
                   "</table:table-cell></table:table-row>"),
       "p.ods", "asks for more spaces than a sheet could show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Looks for a part of the message, as some cases leave out its start or a parser's detail. The
    // second call of Refusal runs only when the check fails, so the large files are unpacked once
    // in a passing run.
    EXPECT_NE(Refusal(c.bytes, c.name).find(c.expected), std::string::npos) << Refusal(c.bytes, c.name);
  }
}

// The caps are 1 MiB a part and 1.5 MiB in all. Part "a" fills its own cap exactly and passes; "b"
// is no larger, but the two together make 2 MiB, so only the running total can refuse it.
TEST(ZipReader, CountsEveryPartAgainstTheWholeCap) {
  const std::string mebibyte(1 << 20, 'x');
  const std::string bytes = Zip({{"a", mebibyte}, {"b", mebibyte}});
  ZipReader zip(bytes, "z.zip", ZipPartNames::kExact, ZipLimits{1 << 20, (3 << 20) / 2});
  size_t read = 0;
  const auto count = [&](std::string_view piece) { read += piece.size(); };
  zip.Read("a", count);
  EXPECT_EQ(read, mebibyte.size());
  // How many bytes of "b" reach the callback before the refusal is left open.
  EXPECT_THROW(zip.Read("b", count), ToolFailure);
}

// Some cases guard fine points. 1.005 is stored slightly below its written value, yet "0.00" must
// give 1.01, so rounding goes by the decimal digits. -0.004 loses its minus sign once rounded to
// zero. 10.632 days are 918604.8 seconds, rounded to 918605, which is 255:10:05. Day 60 is
// 29/02/1900, a date the calendar lacks but sheets count, so 61 is 1 March.
TEST(NumberFormat, ShowsNumbersAsTheSheetDoes) {
  struct Case {
    const char* code;
    double value;
    const char* english;
    // Equal to the English text where the code itself names a language: "[$R$-416] #,##0.00" shows
    // R$ 99,50 under both conventions.
    const char* portuguese;
  } cases[] = {
      {"General", 42, "42", "42"},
      {"General", -1234.5678, "-1234.5678", "-1234,5678"},
      {"General", 1.0 / 3, "0.333333333333333", "0,333333333333333"},
      {"General", 5511987654321.0, "5511987654321", "5511987654321"},
      {"General", 1.0413926851582, "1.0413926851582", "1,0413926851582"},
      {"General", 1.5e16, "1.5E+16", "1,5E+16"},
      {"General", -1.2345678901234567e-10, "-1.23456789012346E-10", "-1,23456789012346E-10"},
      {"General \"kg\"", 2.5, "2.5 kg", "2,5 kg"},
      {"0", 2.5, "3", "3"},
      {"0.00", 1.005, "1.01", "1,01"},
      {"0.00", -0.004, "0.00", "0,00"},
      {"#,##0.00", 1234567.891, "1,234,567.89", "1.234.567,89"},
      {"#,##0;(#,##0)", -1500, "(1,500)", "(1.500)"},
      {"0%", 0.255, "26%", "26%"},
      {"0.00E+00", 12345, "1.23E+04", "1,23E+04"},
      {"00000", 123, "00123", "00123"},
      {"000\\.000\\.000\\-00", 12345678901.0, "123.456.789-01", "123.456.789-01"},
      {"[$R$-416] #,##0.00", 99.5, "R$ 99,50", "R$ 99,50"},
      {"[$-409]#,##0.00", 1234.5, "1,234.50", "1,234.50"},
      {"[$-010409]d mmmm yyyy", 45366, "15 March 2024", "15 March 2024"},
      {"[$-416]dddd", 45366, "sexta-feira", "sexta-feira"},
      {"[$-407]d. mmmm yyyy", 45366, "15. März 2024", "15. März 2024"},
      {"[hh]:mm:ss", 10.632, "255:10:05", "255:10:05"},
      {"[mm]:ss", 0.5 / 24, "30:00", "30:00"},
      {"[ss]", 2.0 / 86400, "02", "02"},
      {"dd.mm.yyyy", 45366, "15.03.2024", "15.03.2024"},
      {"[hhh]:mm", 1.0 / 24, "001:00", "001:00"},
      {"0.0#", 1.5, "1.5", "1,5"},
      {"\"CEP \"00000\\-000", 1310100, "CEP 01310-100", "CEP 01310-100"},
      {"dd/mm/yyyy", 45366, "15/03/2024", "15/03/2024"},
      {"d-mmm-yy", 45366, "15-Mar-24", "15-mar-24"},
      {"dddd, d \"de\" mmmm", 45366, "Friday, 15 de March", "sexta-feira, 15 de março"},
      {"h:mm AM/PM", 0.75, "6:00 PM", "6:00 PM"},
      {"hh:mm:ss", 45366.5 + 1.0 / 86400, "12:00:01", "12:00:01"},
      {"[h]:mm", 1.5, "36:00", "36:00"},
      {"mm:ss.0", 0.5 / 86400, "00:00.5", "00:00,5"},
      {"dd/mm/yyyy", 60, "29/02/1900", "29/02/1900"},
      {"dd/mm/yyyy", 61, "01/03/1900", "01/03/1900"},
  };
  for (const Case& c : cases) {
    // to_string keeps six decimals, so a very small value appears as zero; the code in front tells
    // such cases apart.
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.value));
    // Built once and shown under both conventions, so showing a value must not leave anything
    // behind that changes the next.
    const NumberFormat format(c.code);
    EXPECT_EQ(format.Show(c.value, ShownConventions{}, false), c.english);
    EXPECT_EQ(format.Show(c.value, Portuguese(), false), c.portuguese);
  }
  // The built-in short date follows the desktop's order; 1904 counts from 1904.
  EXPECT_EQ(NumberFormat::BuiltIn(14, ShownConventions{}).Show(45366, ShownConventions{}, false), "3/15/2024");
  EXPECT_EQ(NumberFormat::BuiltIn(14, Portuguese()).Show(45366, Portuguese(), false), "15/03/2024");
  // The fraction is the time of day: 0.75 of 24 hours is 18:00.
  EXPECT_EQ(NumberFormat::BuiltIn(22, Portuguese()).Show(45366.75, Portuguese(), false), "15/03/2024 18:00");
  // The last argument switches to the count in which day 0 is 1 January 1904.
  EXPECT_EQ(NumberFormat("dd/mm/yyyy").Show(0, ShownConventions{}, true), "01/01/1904");
  // So many percent signs that the scaled number is past what a double holds.
  EXPECT_EQ(NumberFormat("0.0E+0" + std::string(200, '%')).Show(5, ShownConventions{}, false), "5");
}

// The text of a date cell (t="d") as a day count; any other text stays text.
TEST(NumberFormat, ReadsIsoDatesAsDayCounts) {
  struct Case {
    const char* text;
    // The 1904 count runs 1462 days behind the other: 2024-03-15 is 45366 in one and 43904 in the
    // other.
    bool date1904;
    // Empty when the text is no date, such as 30 February, month 13, hour 25 or a space in place
    // of the T. A time alone gives just the fraction, 18:00 being 0.75, and a closing Z shifts
    // nothing.
    std::optional<double> serial;
  } cases[] = {
      {"2024-03-15", false, 45366},
      {"2024-03-15", true, 45366 - 1462},
      {"1900-02-28", false, 59},
      {"1900-03-01", false, 61},
      {"2021-01-01T12:00:00Z", false, 44197.5},
      {"2021-01-01T06:00", false, 44197.25},
      {"18:00:00.000", false, 0.75},
      {"2021-02-30", false, std::nullopt},
      {"2021-13-01", false, std::nullopt},
      {"2021-01-01 10:10:10", false, std::nullopt},
      {"2021-01-01T25:00:00", false, std::nullopt},
      {"-5", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Exact comparison of doubles works because the fractions used, 0.25, 0.5 and 0.75, have exact
    // binary forms.
    EXPECT_EQ(SerialOfIsoDate(c.text, c.date1904), c.serial);
  }
}

}  // namespace
}  // namespace cadastro
