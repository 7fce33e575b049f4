// Register: a register opened as the window opens it, through the store the
// command chose (the data file, or the register on a server), handed to the
// same table engine, and saved as the window saves it: for a data file its
// engine's form, written atomically, merged with what another program (a
// window that has the register open) saved since it was read; on a server,
// the run's changes sent as the desks send theirs, in one transaction.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineTable.h"
#include "RegisterStore.h"

namespace cadastro {

// A column of the register as the tool uses it.
struct RegisterColumn {
  std::string name;
  int width = 0;  // characters
};

// One value per column; nothing stands for null.
using RowValues = std::vector<std::optional<std::string>>;

class Register {
 public:
  // Reads the register from `store`. A store that holds none yet (a
  // missing or empty data file) gives a register with the client columns
  // (Nome, Emdereco, Cidade, 20 characters each) and no rows; Origin()
  // tells which.
  // THROWS what the store's reading throws: EFOpenError (the file cannot be
  // opened or read), EDBClient (the engine rejects the content, with its
  // own message), EDatabaseError "Error loading libdsengine.so",
  // EServerUnreachable and EServerError.
  static Register Open(std::unique_ptr<RegisterStore> store);
  // The same, for the commands that read a register: a store that holds
  // none THROWS ToolFailure saying so.
  static Register OpenExisting(std::unique_ptr<RegisterStore> store);
  // The data file `fileName`, as Open and OpenExisting read it.
  static Register Open(const std::string& fileName);
  static Register OpenExisting(const std::string& fileName);

  // The register's name for people: the data file's name, "the server's
  // register".
  const std::string& FileName() const { return name_; }
  // When and by whom each log entry was made, one stamp per entry where the
  // store keeps them (a server); none for a data file.
  const std::vector<LogStamp>& LogStamps() const { return stamps_; }
  RegisterFound Origin() const { return found_; }
  RegisterStore& Store() { return *store_; }
  EngineTable& Table() { return *table_; }
  const EngineTable& Table() const { return *table_; }

  std::vector<RegisterColumn> Columns() const;
  RowValues Values(ds_row row) const;

  // Writes the run's changes through the store. When someone else saved
  // the same data file since it was read, this run's changes are merged
  // onto theirs (kMerged).
  // THROWS what the store's save throws: for a data file EFCreateError /
  // EWriteError (the previous file is then left whole) and ESavedAside when
  // the file became something else meanwhile (it is left as it is; the
  // register is in the file the message names).
  RegisterSaved Save() { return store_->Save(*table_); }

 private:
  Register(std::unique_ptr<RegisterStore> store, std::unique_ptr<EngineTable> table, RegisterFound found,
           std::vector<LogStamp> stamps);

  std::unique_ptr<RegisterStore> store_;
  std::unique_ptr<EngineTable> table_;
  RegisterFound found_;
  std::vector<LogStamp> stamps_;
  std::string name_;
};

}  // namespace cadastro
