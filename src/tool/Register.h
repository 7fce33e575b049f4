// Register: the data file opened as the window opens it (read whole, handed
// to the same table engine) and saved as the window saves it: the engine's
// XML form, written atomically, merged with what another program (a window
// that has the register open) saved since it was read.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineTable.h"
#include "FileStamp.h"
#include "RegisterFile.h"
#include "RegisterMerge.h"
#include "ServerRegister.h"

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
  enum class Source { kFile, kMissing, kEmpty, kServer };

  // Reads the register. A missing or empty file gives a register with the
  // client columns (Nome, Emdereco, Cidade, 20 characters each) and no rows;
  // Origin() tells which.
  // THROWS EFOpenError (the file cannot be opened or read), EDBClient (the
  // engine rejects the content, with its own message) and EDatabaseError
  // "Error loading libdsengine.so".
  static Register Open(const std::string& fileName);
  // The same, for the commands that read a register: a missing or empty file
  // THROWS ToolFailure saying so.
  static Register OpenExisting(const std::string& fileName);

  // The register on a server (a libpq connection string), loaded whole as
  // the window loads it. Origin() is kServer.
  // THROWS EServerUnreachable, EServerError, EDBClient.
  static Register OpenServer(const std::string& conninfo);

  const std::string& FileName() const { return fileName_; }
  // When and by whom each log entry was made: one stamp per entry for a
  // register on a server, none for a data file.
  const std::vector<ServerLogStamp>& LogStamps() const { return stamps_; }
  Source Origin() const { return source_; }
  // The server the register was loaded from; null for a data file.
  ServerRegister* Server() const { return server_.get(); }
  EngineTable& Table() { return *table_; }
  const EngineTable& Table() const { return *table_; }

  std::vector<RegisterColumn> Columns() const;
  RowValues Values(ds_row row) const;

  // Writes the whole table in the form the window writes for this name. When
  // someone else saved the same register since it was read, this run's
  // changes are merged onto theirs (kMerged).
  // On a server, this run's changes are sent as the desks send theirs, all
  // in one transaction (kWritten).
  // THROWS EFCreateError / EWriteError (the previous file is then left
  // whole) and ESavedAside when the file became something else meanwhile (it
  // is left as it is; the register is in the file the message names).
  RegisterSaved Save();

 private:
  Register(std::string fileName, Source source, std::unique_ptr<EngineTable> table, FileStamp seen);

  std::string fileName_;
  Source source_;
  std::unique_ptr<EngineTable> table_;
  FileStamp seen_;     // the file as it was read
  RegisterBase base_;  // the table as loaded from it
  std::unique_ptr<ServerRegister> server_;  // kServer: where it was loaded from
  std::vector<ServerLogStamp> stamps_;
};

}  // namespace cadastro
