// The XLSX and ODS readers on any bytes: they never crash and refuse only
// with the tool's message; every row they hand on lies within a sheet, ends
// at its last text, and an ODS sheet's rows come in order. The first byte
// chooses what the rest is: a whole archive read as XLSX (0) or ODS (1), or
// the XML of a sheet, its shared strings and its styles, split by NUL bytes,
// put into a workbook (2), or the content of a spreadsheet (3), so that the
// XML is reached without the fuzzer having to make zip checksums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "NumberFormat.h"
#include "OdsReader.h"
#include "ToolErrors.h"
#include "XlsxReader.h"
#include "ZipWriter.h"

namespace {

using cadastro::SheetChoice;

std::string Zip(const std::vector<std::pair<std::string, std::string_view>>& parts) {
  cadastro::ZipWriter zip;
  for (const auto& [name, text] : parts) {
    zip.Begin(name, name == "mimetype");
    zip.Write(text);
    zip.End();
  }
  return zip.Finish();
}

std::vector<std::string_view> SplitAtNul(std::string_view text, size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  out.push_back(text);
  out.resize(parts);
  return out;
}

void Read(const std::string& bytes, bool ods) {
  size_t lastRow = 0;
  const cadastro::SheetRowFn check = [&](size_t row, const std::vector<std::string>& cells) {
    FUZZ_CHECK(row >= 1 && row <= cadastro::kSheetMaxRows, "row " + std::to_string(row));
    FUZZ_CHECK(!cells.empty() && cells.size() <= cadastro::kSheetMaxColumns, std::to_string(cells.size()) + " cells");
    FUZZ_CHECK(!cells.back().empty(), "a row handed on with an empty last cell");
    if (ods) FUZZ_CHECK(row > lastRow, "row " + std::to_string(row) + " after " + std::to_string(lastRow));
    lastRow = row;
  };
  try {
    if (ods) cadastro::ReadOdsSheet(bytes, "f.ods", SheetChoice{}, check);
    else cadastro::ReadXlsxSheet(bytes, "f.xlsx", SheetChoice{}, cadastro::ShownConventions{}, check);
  } catch (const cadastro::ToolFailure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: Read(std::string(rest), false); break;
    case 1: Read(std::string(rest), true); break;
    case 2: {
      const std::vector<std::string_view> parts = SplitAtNul(rest, 3);
      Read(Zip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" id=\"a\"/></sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"a\" Type=\"/worksheet\" Target=\"s.xml\"/>"
                 "<Relationship Id=\"b\" Type=\"/sharedStrings\" Target=\"t.xml\"/>"
                 "<Relationship Id=\"c\" Type=\"/styles\" Target=\"u.xml\"/></Relationships>"},
                {"xl/s.xml", parts[0]}, {"xl/t.xml", parts[1]}, {"xl/u.xml", parts[2]}}),
           false);
      break;
    }
    default:
      Read(Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", rest}}), true);
  }
  return 0;
}
