// One line per column, parameter, row and log entry. A row is one empty
// element whose attributes are its status and its non-null cells (c0, c1, ...
// by column position), which keeps both writing and reading to one node per
// row.
#include "XmlWriter.h"

#include "OutBuffer.h"
#include "XmlFormat.h"
#include "XmlText.h"

namespace ds {

namespace {

using namespace xml;

void PutAttribute(OutBuffer& out, const char* name, unsigned long long value) {
  out.put(' ');
  out.put(name);
  out.put("=\"");
  out.put_unsigned(value);
  out.put('"');
}

void PutColumn(OutBuffer& out, const Column& column, bool ascii_only) {
  out.put('<');
  out.put(kColumn);
  AppendTextAttribute(out, kName, column.name, ascii_only);
  out.put(' ');
  out.put(kType);
  out.put("=\"");
  out.put(kTypeString);
  out.put('"');
  PutAttribute(out, kWidth, static_cast<unsigned>(column.width));
  if (column.attributes != 0) {
    out.put(' ');
    out.put(kAttributes);
    out.put("=\"");
    bool first = true;
    for (const AttributeWord& a : kAttributeWords) {
      if (column.attributes & a.bit) {
        if (!first) out.put(' ');
        out.put(a.word);
        first = false;
      }
    }
    out.put('"');
  }
  out.put("/>\n");
}

void PutParam(OutBuffer& out, const Param& param, bool ascii_only) {
  out.put('<');
  out.put(kParam);
  AppendTextAttribute(out, kName, param.name, ascii_only);
  AppendTextAttribute(out, kValue, param.value, ascii_only);
  if (param.is_true_boolean) {
    out.put(' ');
    out.put(kBoolean);
    out.put("=\"");
    out.put(kTrue);
    out.put('"');
  }
  out.put("/>\n");
}

void PutLogEntry(OutBuffer& out, const LogEntry& e) {
  out.put('<');
  switch (e.kind) {
    case DS_LOG_INSERT: out.put(kInsert); break;
    case DS_LOG_MODIFY: out.put(kModify); break;
    default: out.put(kDelete); break;
  }
  PutAttribute(out, kRow, e.row);
  if (e.kind == DS_LOG_MODIFY) PutAttribute(out, kReplaced, e.replaced);
  out.put("/>\n");
}

void Open(OutBuffer& out, const char* name, bool empty) {
  out.put('<');
  out.put(name);
  out.put(empty ? "/>\n" : ">\n");
}

// A section that announces how many entries it holds.
void OpenCounted(OutBuffer& out, const char* name, size_t count) {
  if (count == 0) return Open(out, name, true);
  out.put('<');
  out.put(name);
  PutAttribute(out, kCount, count);
  out.put(">\n");
}

void Close(OutBuffer& out, const char* name) {
  out.put("</");
  out.put(name);
  out.put(">\n");
}

}  // namespace

Status RenderXmlPacket(const TableData& table, bool ascii_only, std::string& out) {
  for (const LogEntry& e : table.log) {
    if (e.kind != DS_LOG_INSERT && e.kind != DS_LOG_MODIFY && e.kind != DS_LOG_DELETE) {
      return Status(DS_EINTERNAL, "the change log holds an entry of unknown kind " + std::to_string(e.kind));
    }
  }
  const size_t rows = table.row_count();
  const int columns = table.column_count();

  out.clear();
  // A close upper guess, so that the output grows once: the text with room
  // for references, the markup of each row, cell and log entry.
  const size_t text = table.text_bytes();
  out.reserve(text + text / 2 + rows * (24 + 8 * static_cast<size_t>(columns)) + table.log.size() * 32 +
              (table.columns.size() + table.params.size()) * 128 + 4096);
  OutBuffer o(out);
  o.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<");
  o.put(kRoot);
  o.put(' ');
  o.put(kVersion);
  o.put("=\"");
  o.put(kFormatVersion);
  o.put("\">\n");

  Open(o, kColumns, table.columns.empty());
  for (const Column& c : table.columns) PutColumn(o, c, ascii_only);
  if (!table.columns.empty()) Close(o, kColumns);

  Open(o, kParams, table.params.empty());
  for (const Param& p : table.params) PutParam(o, p, ascii_only);
  if (!table.params.empty()) Close(o, kParams);

  // Cell attribute names, made once.
  std::vector<std::string> cell_names(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) cell_names[static_cast<size_t>(c)] = kCellPrefix + std::to_string(c);

  OpenCounted(o, kRows, rows);
  for (size_t r = 0; r < rows; ++r) {
    const ds_row row = static_cast<ds_row>(r);
    o.put('<');
    o.put(kRow);
    if (const unsigned status = table.status(row)) PutAttribute(o, kStatus, status);
    for (int c = 0; c < columns; ++c) {
      if (table.is_null(row, c)) continue;
      AppendTextAttribute(o, cell_names[static_cast<size_t>(c)], table.text(row, c), ascii_only);
    }
    o.put("/>\n");
  }
  if (rows != 0) Close(o, kRows);

  OpenCounted(o, kLog, table.log.size());
  for (const LogEntry& e : table.log) PutLogEntry(o, e);
  if (!table.log.empty()) Close(o, kLog);

  Close(o, kRoot);
  return Status::Ok();
}

}  // namespace ds
