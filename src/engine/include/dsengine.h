/* dsengine.h: the whole public interface of the table engine libdsengine.so.
 *
 * The engine holds one in-memory table per handle: column descriptions, stored
 * rows with their row status, the change log, and a view (the visible rows that
 * pass the filter, in the current ordering). It reads and renders data packets
 * in a binary and an XML form.
 *
 * Conventions, written once for every call below:
 *  - Every call that can fail returns an int status: DS_OK (0) or one of the
 *    DS_E* codes. Output parameters are written only when DS_OK is returned.
 *  - A NULL handle gives DS_EARG from a call that returns a status, 0 from a
 *    call that returns a count or a flag (ds_column_count, ds_row_count,
 *    ds_view_count, ds_log_count, ds_changed, ds_param_flag), and the generic
 *    text from ds_error_text. Out-of-range arguments give DS_EARG or DS_EROW,
 *    never a crash.
 *  - Every failing call on a table, read-only calls (those taking a const
 *    ds_table*) included, records its detailed message on that table,
 *    replacing the one before. ds_error_text(t, code) gives that message
 *    when `code` is the code of t's most recent failure, otherwise the
 *    generic text for `code`. A recorded message is UTF-8, shorter than
 *    DS_MAX_MESSAGE bytes, and valid until the next failing call on the same
 *    table or ds_destroy; a generic text is valid for as long as the library
 *    is loaded. Copy a message you want to keep.
 *  - Texts are UTF-8 and need not be NUL-terminated; lengths are in bytes.
 *    Column widths count characters (code points). A stored text keeps at most
 *    `width` characters, ends at its first NUL, and has trailing blanks trimmed.
 *  - Other pointers handed out by the engine (ds_value.text, ds_column.name)
 *    are borrowed: they stay valid until the next call that changes the same
 *    table (load, define a column, insert, modify, delete, filter, order,
 *    destroy). A rendering (ds_render) belongs to its table until it is given
 *    back with ds_free or the table is destroyed.
 *  - A handle is used from one thread at a time, read-only calls included
 *    (a failing one writes the recorded message); different handles are
 *    independent. No call throws: no C++ exception crosses this boundary.
 *  - Threads: ds_set_filter and ds_set_order may split their work on a large
 *    table over up to eight worker threads (no more than the CPUs the
 *    process may use): folding or keying every row of a column the first
 *    time a filter that ignores case or an ordering uses it, and ranking the
 *    column's values on each ordering. ds_load and the renderings (ds_render,
 *    ds_render_to) of a large table read and write it in pieces on such
 *    threads too. Every worker thread has ended before the call returns, with
 *    one exception: after ds_load of a large table (65536 rows or more) the
 *    first column's folding goes on in the background, its threads 10 nice
 *    steps below the thread that loaded, and the first call that needs it
 *    (a filter that ignores case on that column) or changes the table (or
 *    ds_destroy) waits for it; reading calls, orderings and filters on other
 *    columns go on meanwhile.
 */
#ifndef DSENGINE_H
#define DSENGINE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DS_API __attribute__((visibility("default")))
#else
#define DS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ds_table ds_table;

/* A stored row's identity: its 0-based index among the stored rows, hidden
 * rows included. Stable for the life of the loaded table. */
typedef uint32_t ds_row;

#define DS_MAX_MESSAGE 2048

enum {
  DS_OK = 0,
  DS_ENOMEM = 1,      /* out of memory */
  DS_EBADPACKET = 2,  /* the bytes are not a packet the engine accepts */
  DS_EBADFILTER = 3,  /* the filter expression cannot be read */
  DS_ENOFIELD = 4,    /* a named field does not exist */
  DS_EARG = 5,        /* a null handle or an argument out of range */
  DS_EROW = 6,        /* the row does not exist or is not visible/changeable */
  DS_EINTERNAL = 7,   /* anything else; the detailed message says what */
  DS_ESTOPPED = 8     /* the receiver of a rendering stopped it (ds_render_to) */
};

/* Stream forms for ds_set_stream_form / ds_render. */
enum { DS_FORM_BINARY = 0, DS_FORM_XML = 1, DS_FORM_XML_UTF8 = 2 };

/* Column types. Only text columns exist in this engine; a packet naming any
 * other type is rejected. */
enum { DS_TYPE_STRING = 1 };

/* Column attributes (bit set), stored with the column description. */
enum {
  DS_ATTR_HIDDENCOL = 1,
  DS_ATTR_READONLY = 2,
  DS_ATTR_REQUIRED = 4,
  DS_ATTR_LINK = 8,
  DS_ATTR_UNNAMED = 16,
  DS_ATTR_FIXED = 32
};

/* Row status (bit set). 0 is an unchanged row. A row that was inserted and
 * later modified carries DS_ROW_INSERTED | DS_ROW_REPLACED, and so on. A row
 * is visible exactly when it has neither DELETED nor REPLACED. */
enum {
  DS_ROW_INSERTED = 1,
  DS_ROW_MODIFIED = 2,
  DS_ROW_DELETED = 4,
  DS_ROW_REPLACED = 8
};

/* Change log entry kinds. */
enum { DS_LOG_INSERT = 1, DS_LOG_MODIFY = 2, DS_LOG_DELETE = 3 };

/* Filter options (bit set). */
enum { DS_FILTER_CASE_INSENSITIVE = 1, DS_FILTER_NO_PARTIAL_COMPARE = 2 };

typedef struct {
  const char* name;    /* borrowed, NUL-terminated */
  int type;            /* DS_TYPE_* */
  int width;           /* characters */
  unsigned attributes; /* DS_ATTR_* */
} ds_column;

typedef struct {
  const char* text; /* borrowed on output; ignored when is_null */
  size_t length;    /* bytes */
  int is_null;      /* 1: the column holds no value */
} ds_value;

typedef struct {
  int kind;        /* DS_LOG_* */
  ds_row row;      /* the row inserted, the new version, or the row deleted */
  ds_row replaced; /* DS_LOG_MODIFY: the earlier version; otherwise row */
} ds_log_entry;

/* ---- Tables, packets, rendering ------------------------------------------ */

/* Creates an empty table (no columns, no rows). NULL when out of memory. */
DS_API ds_table* ds_create(void);
/* Releases the table and everything it handed out. NULL is allowed. */
DS_API void ds_destroy(ds_table* t);

/* Replaces the table's whole content (columns, rows, change log, parameters)
 * with the packet, binary or XML, recognised from its bytes. Drops filter and
 * ordering. Clears the changed flag. On failure the table is left empty
 * (no columns, no rows) and the detailed message names what was wrong. */
DS_API int ds_load(ds_table* t, const void* packet, size_t length);

/* Loads as ds_load does a packet that lies in a read-only file mapping
 * (mmap of a file, PROT_READ): as the reading goes, the engine lets go of
 * the whole pages it has finished with (madvise MADV_DONTNEED), so that a
 * large packet is never resident whole. A page let go is read again from
 * the file should anything look at it again, so the outcome is ds_load's.
 * The mapping must stay in place until the call returns. */
DS_API int ds_load_mapped(ds_table* t, const void* packet, size_t length);

/* Judges the first `length` bytes of a would-be packet (any number of them,
 * from 0): DS_OK when they can begin a packet or are too few to tell,
 * otherwise DS_EBADPACKET with the message ds_load would give: bytes that
 * begin neither form, or an XML start with a NUL byte among them. Lets a
 * reader refuse a huge file from its first bytes. Leaves the table's content
 * as it was. */
DS_API int ds_check_start(ds_table* t, const void* bytes, size_t length);

/* The message for `code`; see the conventions above. Never NULL. */
DS_API const char* ds_error_text(const ds_table* t, int code);

/* Chooses the form of the next ds_render: DS_FORM_*. Default binary. */
DS_API int ds_set_stream_form(ds_table* t, int form);
/* Renders the whole stored table (hidden rows and change log included,
 * whatever filter or ordering is in force) as one packet. *bytes belongs to
 * `t`: it stays valid until it is given to ds_free(t, ...) or `t` is
 * destroyed. Each call hands out a new rendering. */
DS_API int ds_render(ds_table* t, unsigned char** bytes, size_t* length);
/* Releases a rendering that ds_render handed out for `t`. NULL is allowed.
 * Any other pointer (one of another table, one already released, one the
 * engine did not hand out) is refused with DS_EARG and left alone. */
DS_API int ds_free(ds_table* t, const void* bytes);

/* Takes the next piece of a rendering: 0 to go on, anything else to stop. */
typedef int (*ds_sink)(void* context, const unsigned char* bytes, size_t length);
/* Renders as ds_render does, handing the packet to `sink` in pieces, in
 * order, on the calling thread, never holding the whole packet: the XML
 * forms are rendered on several threads, a few MiB at a time, the binary
 * form in blocks of 1 MiB. DS_ESTOPPED when the sink
 * stopped it; the pieces handed on so far are then not a whole packet. */
DS_API int ds_render_to(ds_table* t, ds_sink sink, void* context);

/* 1 when rows were inserted, modified or deleted since the last ds_load. */
DS_API int ds_changed(const ds_table* t);

/* ---- Columns and parameters ---------------------------------------------- */

/* Adds a column description to a table that holds no rows yet (a table
 * built without a packet). DS_EARG when rows exist or the width is not
 * between 1 and 8192; DS_EARG for an empty or duplicate name (case ignored). */
DS_API int ds_define_column(ds_table* t, const char* name, int type, int width,
                            unsigned attributes);
DS_API int ds_column_count(const ds_table* t);
DS_API int ds_get_column(const ds_table* t, int index, ds_column* out);
/* Looks a column up by name, case ignored (ASCII and Unicode simple folding). */
DS_API int ds_find_column(const ds_table* t, const char* name, int* index);
/* 1 when the loaded packet carries the table parameter `name` (for example
 * "DISABLE_EDITS") as a true boolean, 0 otherwise. */
DS_API int ds_param_flag(const ds_table* t, const char* name);
/* The text of table parameter `name` (case ignored, as names are compared):
 * *value (not NUL-terminated, borrowed like ds_column.name) and *length;
 * DS_ENOFIELD when the table has no such parameter. */
DS_API int ds_get_param(const ds_table* t, const char* name, const char** value, size_t* length);
/* Sets table parameter `name` to a text (not a true boolean), replacing the
 * one of that name (case ignored) or adding it; the next rendering carries
 * it. A name or value the packet format refuses (empty, invalid UTF-8, a
 * NUL) gives DS_EARG. Does not count as a change (ds_changed). */
DS_API int ds_set_param(ds_table* t, const char* name, const char* value, size_t length);

/* ---- Stored rows ----------------------------------------------------------- */

DS_API size_t ds_row_count(const ds_table* t); /* hidden rows included */
DS_API int ds_row_status(const ds_table* t, ds_row row, unsigned* status);
DS_API int ds_get_value(const ds_table* t, ds_row row, int column, ds_value* out);

/* ---- The view: visible rows that pass the filter, in the ordering --------- */

DS_API size_t ds_view_count(const ds_table* t);
/* The row at 0-based `position` of the view. */
DS_API int ds_view_row(const ds_table* t, size_t position, ds_row* out);
/* The 0-based view position of `row`; DS_EROW when it is not in the view.
 * O(log n). */
DS_API int ds_view_find(const ds_table* t, ds_row row, size_t* position);

/* ---- Changes: each posted change is stored and logged, never merged ------- */

/* Stores a new row (status INSERTED) from `count` values (count must equal the
 * column count) and logs it. *new_row receives its id. The view takes it in at
 * its place (ordering and filter applied to it). */
DS_API int ds_insert(ds_table* t, const ds_value* values, int count, ds_row* new_row);
/* Stores a new version of visible `row` (status MODIFIED), marks `row`
 * REPLACED, and logs the modification. Without an ordering the new version
 * takes the old one's place in the view. */
DS_API int ds_modify(ds_table* t, ds_row row, const ds_value* values, int count,
                     ds_row* new_row);
/* Marks visible `row` DELETED and logs it. */
DS_API int ds_delete(ds_table* t, ds_row row);
/* Blanks hidden `row` (deleted or replaced) for good: every cell becomes null.
 * Its status and the change log stay as they are, so every other row and log
 * entry keeps its meaning. Not logged; sets the changed flag. DS_EROW when
 * the row does not exist or is visible. */
DS_API int ds_blank_row(ds_table* t, ds_row row);

/* Number of entries in the change log. The log is never merged, so this is
 * also the number of pending changes: non-zero whenever a change was made
 * or loaded. */
DS_API size_t ds_log_count(const ds_table* t);
DS_API int ds_get_log(const ds_table* t, size_t index, ds_log_entry* out);

/* ---- Filter and ordering -------------------------------------------------- */

/* Applies the filter `expression` (for example "Nome like'ab%'") with
 * DS_FILTER_* options; NULL or "" drops the filter. On failure the previous
 * filter stays in force. */
DS_API int ds_set_filter(ds_table* t, const char* expression, unsigned options);
/* Orders the view by the ";"-separated field names, ascending, stable for
 * equal values; NULL or "" returns to the stored order. On failure the
 * previous ordering stays in force. */
DS_API int ds_set_order(ds_table* t, const char* field_names);

#ifdef __cplusplus
}
#endif

#endif /* DSENGINE_H */
