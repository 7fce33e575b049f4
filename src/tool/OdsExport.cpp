#include "OdsExport.h"

#include <cstdio>

#include "DataFile.h"
#include "FileSystem.h"
#include "ZipWriter.h"

namespace cadastro {
namespace {

constexpr char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";
// content.xml goes into the archive in pieces of about this size.
constexpr size_t kPieceBytes = 1 << 20;
// The width of a character of the default font.
constexpr double kCentimetresPerCharacter = 0.21;

constexpr char kContentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content"
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " office:version=\"1.2\">"
    "<office:automatic-styles>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\">"
    "<style:table-cell-properties fo:background-color=\"#d9d9d9\" fo:border-bottom=\"0.74pt solid #000000\"/>"
    "<style:text-properties fo:font-weight=\"bold\"/></style:style>";

constexpr char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
    " manifest:version=\"1.2\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
    " manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>";

// A run of spaces: the first after other text is a space of its own, the
// others (and all at the start of a paragraph) a text:s, since XML readers of
// the format fold runs of blanks into one.
void AppendSpaces(std::string& out, size_t count, bool atStart) {
  if (!atStart) {
    out += ' ';
    --count;
  }
  if (count == 1) out += "<text:s/>";
  else if (count > 1) out += "<text:s text:c=\"" + std::to_string(count) + "\"/>";
}

// A value as the paragraphs of a text cell, one per line.
void AppendCellText(std::string& out, const std::string& value) {
  out += "<text:p>";
  bool atStart = true;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == ' ') {
      size_t end = i;
      while (end < value.size() && value[end] == ' ') ++end;
      AppendSpaces(out, end - i, atStart);
      i = end - 1;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += "</text:p><text:p>";
      atStart = true;
      continue;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c != '\t' && static_cast<unsigned char>(c) < 0x20) {
      // XML 1.0 cannot hold the other control characters: they are left out.
      // A tab stays as it is: LibreOffice Calc drops a text:tab element
      // from a cell's text, but keeps the character.
    } else {
      out += c;
    }
    atStart = false;
  }
  out += "</text:p>";
}

void AppendRow(std::string& out, const std::vector<const std::string*>& values, const char* style) {
  out += "<table:table-row>";
  for (const std::string* value : values) {
    if (!value || value->empty()) {
      out += "<table:table-cell/>";
      continue;
    }
    out += "<table:table-cell";
    if (style) out += std::string(" table:style-name=\"") + style + "\"";
    out += " office:value-type=\"string\">";
    AppendCellText(out, *value);
    out += "</table:table-cell>";
  }
  out += "</table:table-row>";
}

}  // namespace

void WriteOds(const std::string& path, const SheetRows& rows) {
  CheckFitsInSheet(path, rows);
  const std::vector<double> widths = ColumnWidths(rows);
  const std::vector<std::string>& header = rows.header;

  ZipWriter zip;
  zip.Begin("mimetype", true);
  zip.Write(kMimeType);
  zip.End();

  zip.Begin("content.xml", false);
  std::string content = kContentStart;
  for (size_t c = 0; c < header.size(); ++c) {
    char width[32];
    std::snprintf(width, sizeof width, "%.3fcm", widths[c] * kCentimetresPerCharacter);
    content += "<style:style style:name=\"co" + std::to_string(c + 1) +
               "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" + width +
               "\"/></style:style>";
  }
  content += "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"Clientes\">";
  for (size_t c = 0; c < header.size(); ++c)
    content += "<table:table-column table:style-name=\"co" + std::to_string(c + 1) + "\"/>";
  std::vector<const std::string*> values;
  values.reserve(header.size());
  for (const std::string& name : header) values.push_back(&name);
  content += "<table:table-header-rows>";
  AppendRow(content, values, "ce1");
  content += "</table:table-header-rows>";
  for (size_t r = 0; r < rows.count; ++r) {
    const RowValues row = rows.rowAt(r);
    values.clear();
    for (const auto& value : row) values.push_back(value ? &*value : nullptr);
    AppendRow(content, values, nullptr);
    if (content.size() >= kPieceBytes) {
      zip.Write(content);
      content.clear();
    }
  }
  content += "</table:table></office:spreadsheet></office:body></office:document-content>";
  zip.Write(content);
  zip.End();

  zip.Begin("META-INF/manifest.xml", false);
  zip.Write(kManifest);
  zip.End();

  const std::string bytes = zip.Finish();
  WriteDataFile(FileSystem::Posix(), path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace cadastro
