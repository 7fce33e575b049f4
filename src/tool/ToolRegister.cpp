/*
 * Opens the register a command works on: a non-empty server string selects the server's store,
 * otherwise the data file's. ServerOf later tells the two apart by the store's dynamic type, so
 * callers need not keep track of the choice.
 */
#include "ToolRegister.h"

#include "RegisterStoreChoice.h"
#include "ServerRegisterStore.h"

namespace cadastro {
namespace {

// The store --server chose, else the data file --file names.
std::unique_ptr<RegisterStore> ChosenStore(const ToolContext& context) {
  const RegisterStoreFactory stores = context.server.empty() ? FileStores() : ServerStores(context.server);
  return stores(RegisterPlace{context.fileName});
}

}  // namespace

Register OpenRegister(const ToolContext& context) { return Register::Open(ChosenStore(context)); }

Register OpenExistingRegister(const ToolContext& context) { return Register::OpenExisting(ChosenStore(context)); }

ServerRegister* ServerOf(Register& reg) {
  auto* server = dynamic_cast<ServerRegisterStore*>(&reg.Store());
  return server ? &server->Server() : nullptr;
}

}  // namespace cadastro
