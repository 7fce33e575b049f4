// TColumn: one data column of a TDBGrid. A column shows one field of the
// grid's table, under a title, at a width in pixels. The grid builds its
// columns from the table's fields each time the table opens; the user may
// then widen, narrow and move them, which lasts until the table next opens.
#pragma once

#include <string>

namespace cadastro {

class TDBGrid;
class TField;

class TColumn {
 public:
  TColumn(TDBGrid* grid, std::string fieldName, std::string title, int width);
  TColumn(const TColumn&) = delete;
  TColumn& operator=(const TColumn&) = delete;

  TDBGrid* Grid() const { return grid_; }
  // The full name of the field the column shows.
  const std::string& FieldName() const { return fieldName_; }
  // The field of that name in the grid's table while the table is open;
  // null while it is closed or when the table has no such field.
  TField* Field() const;
  // The caption of the title cell.
  const std::string& Title() const { return title_; }
  // Width of the cell in pixels, the line between cells not included.
  int Width() const { return width_; }
  // A width set here is kept when the grid's font changes; a default width
  // follows the font.
  void SetWidth(int width);
  // Position among the grid's columns (0 for the leftmost data column).
  int Index() const;

 private:
  friend class TDBGrid;
  TDBGrid* grid_;
  std::string fieldName_;
  std::string title_;
  int width_;
  bool customWidth_ = false;
};

}  // namespace cadastro
