#include "XlsxExport.h"

#include <stdio.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "Exceptions.h"
#include "TempFileName.h"

namespace cadastro {
namespace {

constexpr lxw_color_t kHeaderShade = 0xD9D9D9;

// The workbook is assembled under a temporary name beside the target.
std::string TemporaryName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + TempFileName(base, getpid(), 0);
}

}  // namespace

void WriteXlsx(const std::string& path, const SheetRows& rows) {
  CheckFitsInSheet(path, rows);
  // The widths need every text before the first row is written: in constant
  // memory mode a row is on its way to the file as soon as the next begins.
  const std::vector<double> widths = ColumnWidths(rows);
  const std::vector<std::string>& header = rows.header;
  const std::string cannot = "Cannot create file " + path;

  const std::string temporary = TemporaryName(path);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(temporary.c_str(), &options);
  if (!workbook) throw EFCreateError(cannot);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Clientes");
  lxw_format* title = workbook_add_format(workbook);
  format_set_bold(title);
  format_set_bg_color(title, kHeaderShade);
  format_set_bottom(title, LXW_BORDER_THIN);

  lxw_error error = LXW_NO_ERROR;
  for (size_t c = 0; c < header.size() && error == LXW_NO_ERROR; ++c) {
    error = worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr);
  }
  worksheet_freeze_panes(sheet, 1, 0);
  for (size_t c = 0; c < header.size() && error == LXW_NO_ERROR; ++c)
    error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c].c_str(), title);
  for (size_t r = 0; r < rows.count && error == LXW_NO_ERROR; ++r) {
    const RowValues row = rows.rowAt(r);
    for (size_t c = 0; c < row.size() && error == LXW_NO_ERROR; ++c) {
      if (!row[c] || row[c]->empty()) continue;
      error = worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                     row[c]->c_str(), nullptr);
    }
  }
  // The workbook is closed (and freed) whatever happened before.
  const lxw_error closed = workbook_close(workbook);
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    unlink(temporary.c_str());
    throw EFCreateError(cannot + ": " + lxw_strerror(error));
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    throw EFCreateError(cannot);
  }
}

}  // namespace cadastro
