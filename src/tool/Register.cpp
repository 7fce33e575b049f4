/*
 * Loads a register from a data file or a server into an engine table, and later writes back what
 * this run changed. The constructor takes a base from the freshly loaded table; Save hands that
 * base and the current table to the file saver or to the server, so the two states can be
 * compared. A register from a file also keeps the stamp it was read with, while one from a server
 * keeps the server object, whose presence decides which way Save goes.
 */
#include "Register.h"

#include <utility>

#include "EngineLibrary.h"
#include "FileSystem.h"
#include "NewRegister.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {

// Needs a non-null table that is already loaded. The members are initialised in the order the
// class declares them, so base_ has to stay declared after table_, whose API and handle it reads.
Register::Register(std::string fileName, Source source, std::unique_ptr<EngineTable> table,
                   FileStamp seen)
    : fileName_(std::move(fileName)),
      source_(source),
      table_(std::move(table)),
      seen_(std::move(seen)),
      base_(BaseOf(table_->Api(), table_->Handle())) {}

Register Register::Open(const std::string& fileName) {
  // The window's own reading: the engine judges the first bytes before the
  // rest is read.
  std::unique_ptr<EngineTable> table;
  RegisterLoad loaded = LoadRegisterFile(FileSystem::Posix(), fileName, table);
  const Source source = loaded.found == RegisterLoad::Found::kNothing ? Source::kMissing
                        : loaded.found == RegisterLoad::Found::kEmpty ? Source::kEmpty
                                                                      : Source::kFile;
  if (!table) table = std::make_unique<EngineTable>(EngineLibrary::Load());
  // Comes before the constructor takes its base, so that the new columns belong to the starting
  // state and do not count as a change of this run.
  if (source != Source::kFile) DefineNewRegister(*table);
  return Register(fileName, source, std::move(table), std::move(loaded.stamp));
}

Register Register::OpenServer(const std::string& conninfo) {
  auto server = std::make_unique<ServerRegister>(conninfo);
  auto table = std::make_unique<EngineTable>(EngineLibrary::Load());
  std::vector<ServerLogStamp> stamps;
  server->Load(*table, &stamps);
  Register opened(Tr("the server's register"), Source::kServer, std::move(table), FileStamp{});
  // Attached after construction, once the load has succeeded; from here on Save sends to the
  // server and ignores the file name and the blank stamp.
  opened.server_ = std::move(server);
  opened.stamps_ = std::move(stamps);
  return opened;
}

Register Register::OpenExisting(const std::string& fileName) {
  Register opened = Open(fileName);
  if (opened.Origin() == Source::kMissing)
    throw ToolFailure(Format(Tr("%1 does not exist. The window keeps its register in the folder it was started "
                                "from; --file names another file."),
                             fileName));
  if (opened.Origin() == Source::kEmpty)
    throw ToolFailure(Format(Tr("%1 is empty: it holds no register yet."), fileName));
  return opened;
}

std::vector<RegisterColumn> Register::Columns() const {
  std::vector<RegisterColumn> columns;
  for (int i = 0; i < table_->ColumnCount(); ++i) {
    ds_column column = table_->Column(i);
    columns.push_back({column.name, column.width});
  }
  return columns;
}

RowValues Register::Values(ds_row row) const {
  RowValues values;
  const int count = table_->ColumnCount();
  values.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(table_->Value(row, i));
  return values;
}

RegisterSaved Register::Save() {
  if (server_) {
    server_->SendChanges(*table_, base_);
    return RegisterSaved::kWritten;
  }
  return SaveRegisterFile(FileSystem::Posix(), fileName_, seen_, *table_, base_);
}

}  // namespace cadastro
