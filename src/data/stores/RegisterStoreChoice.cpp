/*
 * Keeps one process-wide factory and makes a new store from it at each opening, except that a
 * place without a file name bypasses the choice.
 */
#include "RegisterStoreChoice.h"

#include <utility>

#include "FileRegisterStore.h"
#include "ServerRegisterStore.h"

namespace cadastro {
namespace {

RegisterStoreFactory& Chosen() {
  static RegisterStoreFactory chosen = FileStores();
  return chosen;
}

}  // namespace

RegisterStoreFactory FileStores() {
  return [](const RegisterPlace& place) { return std::make_unique<FileRegisterStore>(place); };
}

RegisterStoreFactory ServerStores(std::string conninfo) {
  return [conninfo = std::move(conninfo)](const RegisterPlace& place) {
    return std::make_unique<ServerRegisterStore>(conninfo, place);
  };
}

// An empty factory is replaced by FileStores(), so Chosen() can be called without a check.
void ChooseRegisterStores(RegisterStoreFactory factory) { Chosen() = factory ? std::move(factory) : FileStores(); }

std::unique_ptr<RegisterStore> OpenRegisterStore(const RegisterPlace& place) {
  if (place.fileName.empty()) return FileStores()(place);
  return Chosen()(place);
}

}  // namespace cadastro
