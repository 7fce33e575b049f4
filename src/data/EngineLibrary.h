// EngineLibrary: the table engine libdsengine.so, loaded at run time.
//
// The library is looked for in the executable's own folder, then in ../lib
// beside it, then by the system's library search. It is loaded at most once
// per process (the first Load() under a lock) and stays loaded until Unload(),
// which the program calls at its very end, after the last table is gone.
#pragma once

#include <string>
#include <vector>

#include "dsengine.h"

namespace cadastro {

// Every function of the engine's C interface, resolved from the loaded library.
struct EngineApi {
  decltype(&ds_create) create;
  decltype(&ds_destroy) destroy;
  decltype(&ds_load) load;
  decltype(&ds_error_text) error_text;
  decltype(&ds_set_stream_form) set_stream_form;
  decltype(&ds_render) render;
  decltype(&ds_render_to) render_to;
  decltype(&ds_free) free;
  decltype(&ds_changed) changed;
  decltype(&ds_define_column) define_column;
  decltype(&ds_column_count) column_count;
  decltype(&ds_get_column) get_column;
  decltype(&ds_find_column) find_column;
  decltype(&ds_param_flag) param_flag;
  decltype(&ds_row_count) row_count;
  decltype(&ds_row_status) row_status;
  decltype(&ds_get_value) get_value;
  decltype(&ds_view_count) view_count;
  decltype(&ds_view_row) view_row;
  decltype(&ds_view_find) view_find;
  decltype(&ds_insert) insert;
  decltype(&ds_modify) modify;
  decltype(&ds_delete) delete_row;
  decltype(&ds_change_count) change_count;
  decltype(&ds_log_count) log_count;
  decltype(&ds_get_log) get_log;
  decltype(&ds_set_filter) set_filter;
  decltype(&ds_set_order) set_order;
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

  // Closes the library. REQUIRES: no engine table is alive.
  static void Unload();

  // Test seam: search only `folders` (in order) and, when `systemSearch` is
  // set, the system's library search. Takes effect at the next load; has no
  // effect while the library is loaded.
  static void SetSearchForTesting(std::vector<std::string> folders, bool systemSearch);
  // Back to the normal search.
  static void ResetSearchForTesting();
};

}  // namespace cadastro
