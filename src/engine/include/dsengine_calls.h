/* dsengine_calls.h: every function of dsengine.h, listed once, for code that
 * loads libdsengine.so at run time and resolves its functions by name.
 *
 *   #define ONE(name) ...
 *   DS_ENGINE_CALLS(ONE)
 *
 * expands ONE(name) for each function, in the order of dsengine.h. A name
 * here that dsengine.h does not declare fails to compile wherever the list
 * is used with decltype(&name); tests/engine/engine_calls_test.cpp checks
 * that every function the header declares is listed. */
#ifndef DSENGINE_CALLS_H
#define DSENGINE_CALLS_H

#include "dsengine.h"

#define DS_ENGINE_CALLS(X) \
  X(ds_create)             \
  X(ds_destroy)            \
  X(ds_load)               \
  X(ds_load_mapped)        \
  X(ds_check_start)        \
  X(ds_error_text)         \
  X(ds_set_stream_form)    \
  X(ds_render)             \
  X(ds_free)               \
  X(ds_render_to)          \
  X(ds_changed)            \
  X(ds_define_column)      \
  X(ds_column_count)       \
  X(ds_get_column)         \
  X(ds_find_column)        \
  X(ds_param_flag)         \
  X(ds_get_param)          \
  X(ds_set_param)          \
  X(ds_row_count)          \
  X(ds_row_status)         \
  X(ds_get_value)          \
  X(ds_view_count)         \
  X(ds_view_row)           \
  X(ds_view_find)          \
  X(ds_insert)             \
  X(ds_modify)             \
  X(ds_delete)             \
  X(ds_blank_row)          \
  X(ds_log_count)          \
  X(ds_get_log)            \
  X(ds_set_filter)         \
  X(ds_set_order)

#endif /* DSENGINE_CALLS_H */
