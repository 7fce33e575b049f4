// export: the clients the window shows (every visible row, no search
// applied), in stored order or ordered as a click on a column title orders
// them, as CSV, as an XLSX workbook or as an ODS spreadsheet.
#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "CsvWriter.h"
#include "DataFile.h"
#include "FileSystem.h"
#include "OdsExport.h"
#include "Register.h"
#include "ToolRegister.h"
#include "RowText.h"
#include "TextEncoding.h"
#include "ToolErrors.h"
#include "Translate.h"
#include "XlsxExport.h"

namespace cadastro {
namespace {

// The formats the tool writes, and the name ending that chooses each.
struct ExportFormat {
  // The lower case value that ChosenFormat returns and that --format accepts. RunExport compares
  // it with "xlsx" and "ods" letter by letter, so it must stay in lower case.
  const char* name;
  // Lower case and with its dot, since ChosenFormat compares it directly with what Ending returns.
  const char* ending;
  const char* title;  // for messages
};
// FormatList, ChosenFormat and the --format check all read this table. A further entry needs a
// branch in RunExport as well, which takes every name other than xlsx and ods for CSV.
const ExportFormat kExportFormats[] = {
    {"csv", ".csv", "CSV"},
    {"xlsx", ".xlsx", "XLSX"},
    {"ods", ".ods", "ODS"},
};

// How many values that the encoding cannot hold are told before the count.
constexpr size_t kUnheldShown = 20;

// Changes the letters A to Z only. The bytes of an accented letter in UTF-8 pass through
// untouched, and the locale plays no part.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

// The part of the name from its last "." on, lower case; empty without one.
std::string Ending(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts only inside the last part of the path, with a character on both sides.
  // "out.d/list" (dot in the directory), "list." (nothing after it) and ".csv" (a hidden file's
  // whole name) have no ending, while "out.d/List.CSV" gives ".csv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size() ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return std::string();
  return Lower(path.substr(dot));
}

// Names the formats for a message, in English "CSV (.csv), XLSX (.xlsx) and ODS (.ods)".
std::string FormatList() {
  const auto named = [](const ExportFormat& format) {
    return std::string(format.title) + " (" + format.ending + ")";
  };
  const size_t count = std::size(kExportFormats);
  std::string list = named(kExportFormats[0]);
  // Stops before the last format, which the return line joins with the translated "and".
  for (size_t i = 1; i + 1 < count; ++i) list += ", " + named(kExportFormats[i]);
  return count > 1 ? Format(Tr("%1 and %2"), list, named(kExportFormats[count - 1])) : list;
}

// An explicit --format wins over the name, so "-o list.txt --format csv" is accepted while "-o
// list.txt" alone is refused.
std::string ChosenFormat(const ExportOptions& options) {
  if (!options.format.empty()) return Lower(options.format);
  const std::string ending = Ending(options.output);
  // Also the case of no -o at all: the empty name has no ending, so standard output gets CSV.
  if (ending.empty()) return "csv";
  for (const ExportFormat& format : kExportFormats)
    if (ending == format.ending) return format.name;
  throw UsageError(Format(Tr("-o %1: cadastro-tool writes %2, not %3; give the file one of these endings, or name "
                             "the format with --format"),
                          options.output, FormatList(), ending));
}

std::string Exported(size_t count, const std::string& file) {
  return Format(TrPlural("Exported %1 client to %2.", "Exported %1 clients to %2.", count), count, file);
}

// Whether both names lead to one file (links followed).
bool SameFile(const std::string& a, const std::string& b) {
  // Compares device and inode, so that another spelling of the path, a symbolic link or a hard
  // link is recognised. When either name cannot be looked up the answer is false, which lets an
  // output that does not exist yet through.
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

char SeparatorOf(const std::string& name) {
  if (name.empty() || name == ",") return ',';
  if (name == ";") return ';';
  // Takes the word, the two characters \t as a shell passes them on when quoted, and a real tab
  // character.
  if (name == "tab" || name == "\\t" || name == "\t") return '\t';
  throw UsageError(Format(Tr("--separator %1: the tool writes ',' ';' or tab between values"), name));
}

// Writes one character as U+ and its hexadecimal number. It expects exactly one character in valid
// UTF-8, not an empty string, because the first byte is read unchecked and the length decides the
// decoding.
std::string CodePoint(const std::string& character) {
  // A continuation byte carries its value in its low six bits.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(character[i]) & 0x3Fu; };
  const auto lead = static_cast<unsigned char>(character[0]);
  unsigned code = lead;
  if (character.size() == 2) code = ((lead & 0x1Fu) << 6) | byte(1);
  // For the euro sign, bytes E2 82 AC, the parts are 0x2000, 0x80 and 0x2C, which give U+20AC.
  if (character.size() == 3) code = ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
  if (character.size() == 4) code = ((lead & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
  char buffer[16];
  // Pads to four digits and grows beyond that when needed. Four bytes decode to 21 bits at most,
  // so six digits, and the buffer has room to spare.
  std::snprintf(buffer, sizeof buffer, "U+%04X", code);
  return buffer;
}

// The CSV text of the export. In an encoding other than UTF-8, a value it
// cannot hold refuses the whole export: each is told with the line of the
// file it would be on.
std::string CsvText(const ToolContext& context, const ExportOptions& options,
                    const std::vector<std::string>& header, size_t count,
                    const std::function<RowValues(size_t)>& rowAt) {
  CsvStyle style;
  style.separator = SeparatorOf(options.separator);
  style.protectFormulas = options.protectFormulas;
  TextEncoding encoding = TextEncoding::kUtf8;
  if (!options.encoding.empty()) {
    std::optional<TextEncoding> named = EncodingNamed(options.encoding);
    // The UTF-16 encodings have names that EncodingNamed can return, but they are refused here
    // together with unknown names.
    if (!named || *named == TextEncoding::kUtf16Le || *named == TextEncoding::kUtf16Be)
      throw UsageError(Format(Tr("--encoding %1: the tool writes utf-8, windows-1252 or iso-8859-1"), options.encoding));
    encoding = *named;
  }

  std::string text;
  if (encoding != TextEncoding::kUtf8) {
    if (options.noByteOrderMark) throw UsageError(Tr("--no-bom applies to UTF-8 only: no other encoding has one"));
  } else if (!options.noByteOrderMark) {
    // Put straight into the text, outside any record, so that it never becomes part of the first
    // header name or of the line count.
    text += kUtf8ByteOrderMark;
  }
  // Stays null for UTF-8. The lambda below takes a null encoder to mean that records are appended
  // as they are.
  std::unique_ptr<TextEncoder> encoder;
  if (encoding != TextEncoding::kUtf8) encoder = std::make_unique<TextEncoder>(encoding);

  std::vector<std::string> names = header;
  size_t line = 1;
  size_t unheldCount = 0;
  std::string record, unheld, scratch;
  // Adds one record, or reports what in it cannot be encoded. Reading goes on after a failure, so
  // one run tells of all such values up to the limit shown.
  const auto add = [&](const RowValues& values) {
    record.clear();
    AppendCsvRecord(record, values, style);
    if (!encoder) {
      text += record;
    } else if (!encoder->Encode(record, text, unheld)) {
      // The record failed as a whole, which does not say which column is to blame, so each value
      // is tried alone. Only the result and the character left in unheld matter here; the output
      // in scratch is not used.
      for (size_t i = 0; i < values.size(); ++i) {
        // An empty cell has no value to encode. The header's names are indexed by the same
        // position, so a row must not have more values than the header.
        if (!values[i] || encoder->Encode(*values[i], scratch, unheld)) continue;
        // Counts every failing value but prints only the first ones; the total is needed for the
        // messages at the end.
        if (++unheldCount <= kUnheldShown)
          context.err << Format(Tr("line %1: %2 %3 holds %4 (%5), which %6 cannot hold"), line, names[i],
                                ShownValue(*values[i]), ShownValue(unheld), CodePoint(unheld),
                                EncodingName(encoding))
                      << "\n";
      }
    }
    // Counts the breaks inside quoted values as well as the one ending the record: a client with
    // one line break in a value moves the next client two lines down.
    line += static_cast<size_t>(std::count(record.begin(), record.end(), '\n'));
  };
  // The header goes through the same path as the clients, so its names are quoted, encoded and
  // checked in the same way.
  add(RowValues(header.begin(), header.end()));
  for (size_t i = 0; i < count; ++i) add(rowAt(i));
  if (unheldCount > 0) {
    // With 23 failing values, 20 have been printed and this line says 3 more.
    if (unheldCount > kUnheldShown)
      context.err << Format(Tr("... and %1 more"), unheldCount - kUnheldShown) << "\n";
    // Thrown before RunExport has written anything, so an existing output file keeps its content
    // and standard output stays empty.
    throw ToolFailure(Format(TrPlural("Nothing exported: %1 value cannot be written in %2; export in UTF-8 (the "
                                      "default) or as XLSX to keep them",
                                      "Nothing exported: %1 values cannot be written in %2; export in UTF-8 (the "
                                      "default) or as XLSX to keep them",
                                      unheldCount),
                             unheldCount, EncodingName(encoding)));
  }
  return text;
}

}  // namespace

// Checks the output name, the format and the options that do not suit a sheet before it opens the
// register. The separator and the encoding are checked later, in CsvText, but still before any
// output.
int RunExport(const ToolContext& context, const ExportOptions& options) {
  // An export over the register would put a list where the register was.
  if (!options.output.empty() && SameFile(options.output, context.fileName))
    throw UsageError(Format(Tr("-o %1 is the register itself; give the export another name"), options.output));

  const std::string format = ChosenFormat(options);
  const bool sheet = format == "xlsx" || format == "ods";
  if (sheet) {
    if (options.output.empty())
      throw UsageError(format == "xlsx" ? Tr("an XLSX workbook is written to a file: give it with -o FILE")
                                        : Tr("an ODS spreadsheet is written to a file: give it with -o FILE"));
    // An option that a sheet cannot honour is refused rather than ignored. Being given is what
    // counts, so even "--encoding utf-8" is refused with XLSX.
    const std::pair<bool, const char*> csvOnly[] = {{options.noByteOrderMark, "--no-bom"},
                                                    {!options.separator.empty(), "--separator"},
                                                    {!options.encoding.empty(), "--encoding"},
                                                    {options.protectFormulas, "--protect-formulas"}};
    for (const auto& [given, name] : csvOnly)
      if (given) throw UsageError(Format(Tr("%1 applies to CSV only"), name));
  }

  Register reg = OpenExistingRegister(context);
  EngineTable& table = reg.Table();
  if (!options.order.empty()) {
    const int column = table.FindColumn(options.order);
    if (column < 0) throw UsageError(Format(Tr("--order %1: the register has no such column"), options.order));
    // Uses the table's own spelling of the column, not the user's. The order must be set before
    // the view is read below, since the rows are fetched by their position in it.
    table.SetOrder(table.Column(column).name);
  }

  std::vector<std::string> header;
  for (const RegisterColumn& column : reg.Columns()) header.push_back(column.name);
  const size_t count = table.ViewCount();
  // Turns a position in the ordered view into a row of the table, then into its values. It refers
  // to reg and table, so it must not be used after this function returns; the writers call it row
  // by row.
  const auto rowAt = [&](size_t position) { return reg.Values(table.ViewRow(position)); };

  if (sheet) {
    const SheetRows rows{header, count, rowAt};
    if (format == "xlsx")
      WriteXlsx(options.output, rows);
    else
      WriteOds(options.output, rows);
    context.out << Exported(count, options.output) << "\n";
    return kExitDone;
  }

  // The whole text is built in memory first, because a value that cannot be encoded may turn up as
  // late as the last client.
  const std::string text = CsvText(context, options, header, count, rowAt);
  if (options.output.empty()) {
    context.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the stream is tested, otherwise a failure such as a full disk could go
    // unnoticed in the buffer. No count is printed on this path, as it would end up inside the
    // CSV.
    context.out.flush();
    if (!context.out) throw ToolFailure(Tr("Cannot write standard output"));
    return kExitDone;
  }
  WriteDataFile(FileSystem::Posix(), options.output, reinterpret_cast<const uint8_t*>(text.data()),
                text.size());
  context.out << Exported(count, options.output) << "\n";
  return kExitDone;
}

namespace {

// Kept in English here; DefineExport translates it when it defines the command.
constexpr const char* kExportHelp = TrLater(
    "Writes the current clients (every row the window shows when its search box is\n"
    "empty) in stored order, or ordered by a column as a click on its title orders\n"
    "them. CSV follows RFC 4180: UTF-8 after a byte-order mark, lines ended by CRLF,\n"
    "the header Nome,Emdereco,Cidade, a value quoted when it holds the separator, a\n"
    "quote or a line break. An empty value is a client's empty cell. For Excel set\n"
    "to Portuguese, --separator ';' (and --encoding windows-1252 for its older\n"
    "versions, which refuses, with their lines, values that Windows-1252 cannot\n"
    "hold). Plain CSV holds every value exactly; --protect-formulas puts a ' before\n"
    "a value beginning with = + - or @, so that a spreadsheet does not run it as a\n"
    "formula. XLSX is a workbook with one sheet, the header row in bold, columns as\n"
    "wide as their text, every value stored as text (never run as a formula); ODS\n"
    "is an OpenDocument spreadsheet of the same form, as LibreOffice opens it. The\n"
    "format follows the name's ending (.csv, .xlsx, .ods; another is refused unless\n"
    "--format names the format). Without -o, CSV goes to standard output; with -o,\n"
    "the file is written whole or not at all, and one line says how many clients it\n"
    "holds. The register is not changed.");

}  // namespace

CommandRun DefineExport(CLI::App& command) {
  // The library fills these options when it parses the command line, after this function has
  // returned. The returned function shares their ownership and so keeps them alive until the
  // command runs.
  auto options = std::make_shared<ExportOptions>();
  command.footer(Tr(kExportHelp));
  std::vector<std::string> formats;
  for (const ExportFormat& format : kExportFormats) formats.emplace_back(format.name);
  std::string formatNames;
  // Builds "csv|xlsx|ods", shown in the help in place of a type name.
  for (const std::string& name : formats) formatNames += (formatNames.empty() ? "" : "|") + name;
  // Any case is accepted here, and ChosenFormat lowers it. The check's own description is emptied
  // so that the help does not list the formats a second time.
  command.add_option("--format", options->format,
                     Tr("csv, xlsx or ods (default: from the name's ending; csv for a name without one)"))
      ->check(CLI::IsMember(formats, CLI::ignore_case).description(""))
      ->type_name(formatNames);
  // Not marked as required, since that depends on the format; RunExport refuses a sheet without
  // it.
  command.add_option("-o,--output", options->output,
                     Tr("Write to FILE instead of standard output (required for xlsx and ods)"))
      ->type_name("FILE");
  command.add_option("--order", options->order,
                     Tr("Order by that column, as the window does: Nome or Cidade (or any column of the "
                     "register; case ignored)"))
      ->type_name("COLUMN");
  // Any text is accepted at this point; SeparatorOf refuses the wrong ones when the export runs.
  command.add_option("--separator", options->separator, Tr("The CSV's separator: ',' (the default), ';' or tab"))
      ->type_name("CHAR");
  command.add_option("--encoding", options->encoding,
                     Tr("The CSV's encoding: utf-8 (the default), windows-1252 or iso-8859-1"))
      ->type_name("NAME");
  command.add_flag("--no-bom", options->noByteOrderMark,
                   Tr("Leave out the CSV's byte-order mark (for programs that do not expect one)"));
  command.add_flag("--protect-formulas", options->protectFormulas,
                   Tr("Put a ' before CSV values beginning with = + - or @, so that spreadsheets show "
                   "them as text"));
  return [options](const ToolContext& context) { return RunExport(context, *options); };
}

}  // namespace cadastro
