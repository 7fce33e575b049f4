// EngineLibrary: the table engine libdsengine.so, loaded at run time.
//
// The library is looked for in the executable's own folder, then in the
// folder it was installed in when that is not lib/ (a package's private
// folder, such as ../lib/x86_64-linux-gnu/cadastro), then in ../lib beside
// it, then by the system's library search. The folders are taken relative to
// the executable, so an installed tree works wherever it is unpacked. It is
// loaded at most once per process (the first Load() under a lock) and stays
// loaded until Unload(), which the program calls at its very end, after the
// last table is gone.
#pragma once

#include <string>
#include <vector>

#include "dsengine_calls.h"

namespace cadastro {

// Every function of the engine's C interface, resolved from the loaded
// library. Each member is named after its function: api.ds_insert(...).
struct EngineApi {
// The argument is a declaration's name, which cannot stand in parentheses.
#define CADASTRO_ENGINE_MEMBER(name) decltype(&::name) name;  // NOLINT(bugprone-macro-parentheses)
  DS_ENGINE_CALLS(CADASTRO_ENGINE_MEMBER)
#undef CADASTRO_ENGINE_MEMBER
};

class EngineLibrary {
 public:
  static constexpr const char* kFileName = "libdsengine.so";

  // The engine's functions, loading the library first if it is not loaded.
  // Thread-safe. A failed load is not remembered: the next call tries again.
  // THROWS EDatabaseError "Error loading libdsengine.so".
  static const EngineApi& Load();

  // True while the library is loaded.
  static bool IsLoaded();

  // Closes the library. REQUIRES: no engine table is alive. After
  // LeaveTablesToProcessEnd() it stays loaded.
  static void Unload();
  // For the program's own shutdown, after which the process ends: from now
  // on an engine table is not released when its owner lets go of it, and
  // its memory goes back with the rest of the process's, at once, instead
  // of row by row. Thread-safe; cannot be undone.
  static void LeaveTablesToProcessEnd();
  static bool TablesLeftToProcessEnd();

  // Test seam: search only `folders` (in order) and, when `systemSearch` is
  // set, the system's library search. Takes effect at the next load; has no
  // effect while the library is loaded.
  static void SetSearchForTesting(std::vector<std::string> folders, bool systemSearch);
  // Back to the normal search.
  static void ResetSearchForTesting();
};

}  // namespace cadastro
