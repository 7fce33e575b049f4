// export: the clients the window shows (every visible row, no search
// applied), in stored order or ordered as a click on a column title orders
// them, as CSV, as an XLSX workbook or as an ODS spreadsheet.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "CsvWriter.h"
#include "DataFile.h"
#include "FileSystem.h"
#include "OdsExport.h"
#include "Register.h"
#include "RowText.h"
#include "ToolErrors.h"
#include "XlsxExport.h"

namespace cadastro {
namespace {

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    char c = text[text.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

std::string ChosenFormat(const ExportOptions& options) {
  if (!options.format.empty()) return options.format;
  if (EndsWithIgnoringCase(options.output, ".xlsx")) return "xlsx";
  return EndsWithIgnoringCase(options.output, ".ods") ? "ods" : "csv";
}

// Whether both names lead to one file (links followed).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int RunExport(const ToolContext& context, const ExportOptions& options) {
  const std::string format = ChosenFormat(options);
  const bool sheet = format == "xlsx" || format == "ods";
  if (sheet && options.output.empty())
    throw UsageError(std::string(format == "xlsx" ? "an XLSX workbook" : "an ODS spreadsheet") +
                     " is written to a file: give it with -o FILE");
  if (sheet && options.noByteOrderMark)
    throw UsageError("--no-bom applies to CSV only");

  // An export over the register would put a list where the register was.
  if (!options.output.empty() && SameFile(options.output, context.fileName))
    throw UsageError("-o " + options.output + " is the register itself; give the export another name");

  Register reg = Register::OpenExisting(context.fileName);
  EngineTable& table = reg.Table();
  if (!options.order.empty()) {
    const int column = table.FindColumn(options.order);
    if (column < 0) throw UsageError("--order " + options.order + ": the register has no such column");
    table.SetOrder(table.Column(column).name);
  }

  std::vector<std::string> header;
  for (const RegisterColumn& column : reg.Columns()) header.push_back(column.name);
  const size_t count = table.ViewCount();
  const auto rowAt = [&](size_t position) { return reg.Values(table.ViewRow(position)); };

  if (sheet) {
    if (format == "xlsx") WriteXlsx(options.output, header, count, rowAt);
    else WriteOds(options.output, header, count, rowAt);
    context.out << "Exported " << Clients(count) << " to " << options.output << ".\n";
    return kExitDone;
  }

  std::string text;
  if (!options.noByteOrderMark) text += kUtf8ByteOrderMark;
  AppendCsvRecord(text, header);
  for (size_t i = 0; i < count; ++i) AppendCsvRecord(text, rowAt(i));
  if (options.output.empty()) {
    context.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    context.out.flush();
    if (!context.out) throw ToolFailure("Cannot write standard output");
    return kExitDone;
  }
  WriteDataFile(FileSystem::Posix(), options.output, reinterpret_cast<const uint8_t*>(text.data()),
                text.size());
  context.out << "Exported " << Clients(count) << " to " << options.output << ".\n";
  return kExitDone;
}

}  // namespace cadastro
