/*
 * Builds the register window from a definition held as a Qt resource and reacts to its search box
 * and grid titles. The constructor registers the classes, fields and handlers, then has the
 * definition read, then checks that the six component pointers were filled. Both handlers work on
 * ClientDataSet1: one sets its filter, the other its order.
 */
#include "Form1.h"

#include <QFile>
#include <mutex>

#include "ClassRegistry.h"
#include "ClientDataSet.h"
#include "Column.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Edit.h"
#include "FormReader.h"
#include "Label.h"
#include "NameFilter.h"
#include "RegisterFormClasses.h"

// The window definition is compiled into this static library as a resource,
// which has to be registered by hand since nothing else refers to it.
static void RegisterUnit1Resources() { Q_INIT_RESOURCE(ui); }

namespace cadastro {

TForm1* Form1 = nullptr;

namespace {

constexpr const char* kDefinition = ":/cadastro/Unit1.form";

// The classes the definition uses, registered once per process.
void RegisterUnit1Classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Must run before Definition opens the resource path, or the file is not found. The helper
    // stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    RegisterUnit1Resources();
    TClassRegistry& r = TClassRegistry::Global();
    RegisterDataClasses(r);
    RegisterFormClasses(r);
    r.RegisterClass("TForm1", "TForm", nullptr);
    r.Field("TForm1", "DataSource1", &TForm1::DataSource1);
    r.Field("TForm1", "ClientDataSet1", &TForm1::ClientDataSet1);
    r.Field("TForm1", "DBGrid1", &TForm1::DBGrid1);
    r.Field("TForm1", "DBNavigator1", &TForm1::DBNavigator1);
    r.Field("TForm1", "Edit1", &TForm1::Edit1);
    r.Field("TForm1", "Label1", &TForm1::Label1);
    r.Handler("TForm1", "Edit1Change", &TForm1::Edit1Change);
    r.Handler("TForm1", "DBGrid1TitleClick", &TForm1::DBGrid1TitleClick);
  });
}

std::string Definition() {
  QFile file(kDefinition);
  if (!file.open(QIODevice::ReadOnly)) throw EReadError("Unit1.form: the window definition is missing");
  return file.readAll().toStdString();
}

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  RegisterUnit1Classes();
  ReadComponent(*this, Definition(), "Unit1.form");
  // Built after the reading because the array copies the pointers; earlier it would hold only
  // nulls. The handlers use ClientDataSet1 and Edit1 unchecked, so a window without them must not
  // be finished.
  const std::pair<const void*, const char*> required[] = {
      {DataSource1, "DataSource1"}, {ClientDataSet1, "ClientDataSet1"}, {DBGrid1, "DBGrid1"},
      {DBNavigator1, "DBNavigator1"}, {Edit1, "Edit1"}, {Label1, "Label1"}};
  for (const auto& [component, name] : required)
    if (!component) throw EReadError(std::string("Unit1.form: component ") + name + " is missing");
}

std::string TForm1::NameFilter(const std::string& searchText) { return NamePrefixFilter(searchText); }

void TForm1::Edit1Change(TComponent* /*Sender*/) {
  // Filtering is switched on last, once options and text are in place, so the first change does
  // not apply an older text.
  ClientDataSet1->SetFilterOptions(foCaseInsensitive);
  ClientDataSet1->SetFilter(NameFilter(Edit1->Text()));
  ClientDataSet1->SetFiltered(true);
}

void TForm1::DBGrid1TitleClick(TColumn* Column) {
  // Replaces the previous order; a second click on the same column sets the same name again and
  // does not reverse it.
  ClientDataSet1->SetIndexFieldNames(Column->FieldName());
}

}  // namespace cadastro
