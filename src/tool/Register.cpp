/*
 * Opens a register by letting a store fill an engine table, then keeps store and table together
 * for reading and saving. The overloads taking a file name build a file store and pass it to those
 * taking a store. OpenExisting goes through Open and then refuses a store that held nothing.
 */
#include "Register.h"

#include <utility>

#include "EngineLibrary.h"
#include "NewRegister.h"
#include "RegisterStoreChoice.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {

// name_ is read from store_, not from the parameter, which has been moved from by then; this needs
// store_ to be declared before name_. The table lives on the heap, so the reference given to
// Opened still names it after the Register is moved.
Register::Register(std::unique_ptr<RegisterStore> store, std::unique_ptr<EngineTable> table, RegisterFound found,
                   std::vector<LogStamp> stamps)
    : store_(std::move(store)),
      table_(std::move(table)),
      found_(found),
      stamps_(std::move(stamps)),
      name_(store_->Name()) {
  store_->Opened(*table_);
}

Register Register::Open(std::unique_ptr<RegisterStore> store) {
  // The window's own reading: the engine judges the first bytes before the
  // rest is read.
  std::unique_ptr<EngineTable> table;
  std::vector<LogStamp> stamps;
  const RegisterFound found = store->Load(table, &stamps);
  // Load may leave the table unset, and the engine is then loaded here. Anything but kLoaded gets
  // the columns of a new register.
  if (!table) table = std::make_unique<EngineTable>(EngineLibrary::Load());
  if (found != RegisterFound::kLoaded) DefineNewRegister(*table);
  return Register(std::move(store), std::move(table), found, std::move(stamps));
}

Register Register::OpenExisting(std::unique_ptr<RegisterStore> store) {
  Register opened = Open(std::move(store));
  // The origin is tested because the table cannot tell: Open has already given an absent or empty
  // register its columns.
  if (opened.Origin() == RegisterFound::kNothing)
    throw ToolFailure(Format(Tr("%1 does not exist. The window keeps its register in the folder it was started "
                                "from; --file names another file."),
                             opened.FileName()));
  if (opened.Origin() == RegisterFound::kEmpty)
    throw ToolFailure(Format(Tr("%1 is empty: it holds no register yet."), opened.FileName()));
  return opened;
}

Register Register::Open(const std::string& fileName) { return Open(FileStores()(RegisterPlace{fileName})); }

Register Register::OpenExisting(const std::string& fileName) {
  return OpenExisting(FileStores()(RegisterPlace{fileName}));
}

std::vector<RegisterColumn> Register::Columns() const {
  std::vector<RegisterColumn> columns;
  for (int i = 0; i < table_->ColumnCount(); ++i) {
    ds_column column = table_->Column(i);
    columns.push_back({column.name, column.width});
  }
  return columns;
}

// Values come in the order of Columns(), so an index means the same column in both.
RowValues Register::Values(ds_row row) const {
  RowValues values;
  const int count = table_->ColumnCount();
  values.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(table_->Value(row, i));
  return values;
}

}  // namespace cadastro
