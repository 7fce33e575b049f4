// init, push and pull: the commands of a register on a server. init makes
// (or migrates) its schema; push puts a data file's register into an empty
// server register, the office's migration day; pull writes the server's
// register as a data file, a backup any window can open.
#include <string>

#include "Commands.h"
#include "DataFile.h"
#include "EngineLibrary.h"
#include "FileSystem.h"
#include "Register.h"
#include "ServerConnection.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "ToolErrors.h"

namespace cadastro {
namespace {

void RequireServer(const ToolContext& context, const char* command) {
  if (context.server.empty())
    throw UsageError(std::string(command) + " works on a server: give --server CONNINFO");
}

}  // namespace

int RunInit(const ToolContext& context, const InitOptions& options) {
  RequireServer(context, "init");
  ServerConnection connection(context.server);
  switch (InitServerSchema(connection, options.deskRole)) {
    case SchemaInit::kCreated:
      context.out << "Created the register (schema cadastro, version " << kServerSchemaVersion
                  << ") for the desks' role " << options.deskRole << ".\n";
      break;
    case SchemaInit::kMigrated:
      context.out << "Brought the register to schema version " << kServerSchemaVersion << ".\n";
      break;
    case SchemaInit::kCurrent:
      context.out << "The register is at schema version " << kServerSchemaVersion
                  << " already; the rights of " << options.deskRole << " are granted.\n";
      break;
  }
  return kExitDone;
}

int RunPush(const ToolContext& context, const PushOptions& options) {
  RequireServer(context, "push");
  Register file = Register::OpenExisting(options.file);
  ServerRegister server(context.server);
  if (!server.IsEmpty()) {
    // A desk's copy with changes the server never received.
    const size_t sent = server.PushChanges(file.Table());
    context.out << "Sent " << sent << (sent == 1 ? " change" : " changes") << " from " << options.file
                << " to the server's register.\n";
    return kExitDone;
  }
  server.PushWhole(file.Table());
  context.out << "Pushed " << file.Table().ViewCount() << " clients (" << file.Table().RowCount()
              << " stored rows, " << file.Table().LogCount() << " log entries) from " << options.file
              << " to the server.\n";
  return kExitDone;
}

int RunPull(const ToolContext& context, const PullOptions& options) {
  RequireServer(context, "pull");
  ServerRegister server(context.server);
  EngineTable table(EngineLibrary::Load());
  server.Load(table);
  const EngineTable::Rendering rendering = table.RenderBuffer(StreamFormForFileName(options.output));
  WriteDataFile(FileSystem::Posix(), options.output, rendering.Data(), rendering.Size());
  context.out << "Pulled " << table.ViewCount() << " clients (" << table.RowCount() << " stored rows, "
              << table.LogCount() << " log entries) from the server into " << options.output << ".\n";
  return kExitDone;
}

}  // namespace cadastro
