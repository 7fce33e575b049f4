// Module Unit1: the register window. TForm1 is a thin class over its window
// definition (Unit1.form, compiled in): the definition creates the six
// components with their settings and names the handlers; the class adds only
// the published references to the components and the two handlers.
#pragma once

#include "Form.h"

namespace cadastro {

class TClientDataSet;
class TColumn;
class TDBGrid;
class TDBNavigator;
class TDataSource;
class TEdit;
class TLabel;

class TForm1 : public TForm {
 public:
  // Reads Unit1.form into the new window: creates and sets up every component
  // and, last, opens the client table. THROWS what the reading or the opening
  // throws (EReadError, EFOpenError, EDBClient, EDatabaseError); the partly
  // built window is then destroyed.
  explicit TForm1(TComponent* owner);
  const char* ClassName() const override { return "TForm1"; }

  // Published references, set by the reader as it creates the components.
  TDataSource* DataSource1 = nullptr;
  TClientDataSet* ClientDataSet1 = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TDBNavigator* DBNavigator1 = nullptr;
  TEdit* Edit1 = nullptr;
  TLabel* Label1 = nullptr;

  // Published handlers.
  // Edit1.OnChange: narrows the table to the names that begin with the search
  // box's text, case ignored.
  void Edit1Change(TComponent* Sender);
  // DBGrid1.OnTitleClick: orders the table by the clicked column.
  void DBGrid1TitleClick(TColumn* Column);

  // The filter text for a search text: Nome like'<text, quotes doubled>%'.
  static std::string NameFilter(const std::string& searchText);
};

// The register window, once the application has created it.
extern TForm1* Form1;

}  // namespace cadastro
