// Loading of the table engine. The search order mirrors an installed tree:
// bin/cadastro finds lib/libdsengine.so (or the engine in the private folder
// the tree was installed with), and a library beside the executable wins over
// one installed system-wide.
#include "EngineLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "EngineInstallFolder.h"
#include "ExecutableFolder.h"
#include "Exceptions.h"

namespace cadastro {
namespace {

struct Loader {
  std::mutex mutex;
  void* handle = nullptr;
  EngineApi api{};
  // Test seam; empty optional = normal search.
  std::optional<std::vector<std::string>> folders;
  bool systemSearch = true;
};

Loader& TheLoader() {
  static Loader loader;  // never destroyed before Unload() at the end
  return loader;
}

std::vector<std::string> NormalFolders() {
  std::vector<std::string> folders;
  std::string own = ExecutableFolder();
  if (!own.empty()) {
    folders.push_back(own);
    // An engine installed in a private folder comes before ../lib, so that a
    // stray libdsengine.so in the shared lib/ cannot stand in for it.
    const std::string installed = kEngineFolderFromBin;
    if (installed != "../lib") folders.push_back(own + "/" + installed);
    folders.push_back(own + "/../lib");
  }
  return folders;
}

template <class Fn>
bool Resolve(void* handle, const char* name, Fn& slot) {
  void* symbol = dlsym(handle, name);
  if (!symbol) return false;
  slot = reinterpret_cast<Fn>(symbol);
  return true;
}

bool ResolveAll(void* handle, EngineApi& api) {
  bool ok = true;
#define CADASTRO_RESOLVE(name) ok = Resolve(handle, #name, api.name) && ok;
  DS_ENGINE_CALLS(CADASTRO_RESOLVE)
#undef CADASTRO_RESOLVE
  return ok;
}

// A library that lacks any function of the interface is no engine of ours:
// it is closed again and the search goes on.
void* OpenComplete(const std::string& path, EngineApi& api) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  if (!ResolveAll(handle, api)) {
    dlclose(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

const EngineApi& EngineLibrary::Load() {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> lock(loader.mutex);
  if (loader.handle) return loader.api;

  const std::vector<std::string> folders = loader.folders ? *loader.folders : NormalFolders();
  const bool systemSearch = loader.folders ? loader.systemSearch : true;
  EngineApi api{};
  void* handle = nullptr;
  for (const std::string& folder : folders) {
    // Only an existing file is handed to dlopen, so a path never falls back
    // to the system search by accident.
    std::string path = folder + "/" + kFileName;
    if (access(path.c_str(), F_OK) == 0 && (handle = OpenComplete(path, api))) break;
  }
  if (!handle && systemSearch) handle = OpenComplete(kFileName, api);
  if (!handle) throw EDatabaseError("Error loading libdsengine.so");
  loader.api = api;
  loader.handle = handle;
  return loader.api;
}

bool EngineLibrary::IsLoaded() {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> lock(loader.mutex);
  return loader.handle != nullptr;
}

namespace {
std::atomic<bool> tablesLeftToProcessEnd{false};
}  // namespace

void EngineLibrary::LeaveTablesToProcessEnd() { tablesLeftToProcessEnd = true; }

bool EngineLibrary::TablesLeftToProcessEnd() { return tablesLeftToProcessEnd; }

void EngineLibrary::Unload() {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> lock(loader.mutex);
  // A table left to the process's end still refers to the library's code.
  if (!loader.handle || tablesLeftToProcessEnd) return;
  dlclose(loader.handle);
  loader.handle = nullptr;
  loader.api = EngineApi{};
}

void EngineLibrary::SetSearchForTesting(std::vector<std::string> folders, bool systemSearch) {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> lock(loader.mutex);
  loader.folders = std::move(folders);
  loader.systemSearch = systemSearch;
}

void EngineLibrary::ResetSearchForTesting() {
  Loader& loader = TheLoader();
  std::lock_guard<std::mutex> lock(loader.mutex);
  loader.folders.reset();
  loader.systemSearch = true;
}

}  // namespace cadastro
