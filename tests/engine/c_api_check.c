/* The engine's interface used from plain C through libdsengine.so: a table
 * built without a packet, changes, filter and ordering, errors, and a round
 * trip through both packet forms. Prints each failed check and exits 1. */
#include <stdio.h>
#include <string.h>

#include "dsengine.h"

/* Shared by every check. A failed one is counted and the run goes on, so one run reports them all,
   and main turns the count into the exit code. */
static int failures = 0;

/* The conditions make the engine calls themselves, so the macro must evaluate its argument exactly
   once and never be compiled out. The do-while makes it a single statement, usable under a bare
   if. */
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

/* Borrows s without copying it, so the string must outlive the value. The length leaves out the
   terminator. */
static ds_value text(const char* s) {
  ds_value v;
  v.text = s;
  v.length = strlen(s);
  v.is_null = 0;
  return v;
}

/* The view as "name,name,..." of column 0. */
static void view_names(ds_table* t, char* out, size_t size) {
  size_t i, used = 0;
  out[0] = '\0';
  for (i = 0; i < ds_view_count(t); ++i) {
    ds_row row;
    ds_value v;
    if (ds_view_row(t, i, &row) != DS_OK || ds_get_value(t, row, 0, &v) != DS_OK) return;
    /* Room for a comma, the name and the terminator. When a name does not fit, the names so far
       stay terminated in out, and the caller's comparison fails. */
    if (used + v.length + 2 >= size) return;
    if (i) out[used++] = ',';
    memcpy(out + used, v.text, v.length);
    used += v.length;
    out[used] = '\0';
  }
}

/* Four visible rows, 0 to 3, each with a null city, and four log entries; the numbers expected by
   the other functions build on these. The caller destroys the table. */
static ds_table* sample(void) {
  static const char* const names[] = {"Maria", "joão", "Álvaro", "JOANA"};
  ds_table* t = ds_create();
  int i;
  CHECK(t != NULL);
  CHECK(ds_define_column(t, "Nome", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED) == DS_OK);
  CHECK(ds_define_column(t, "Cidade", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED) == DS_OK);
  for (i = 0; i < 4; ++i) {
    ds_value v[2];
    /* 99 is a row that none of the four inserts can give, so a call that leaves row unwritten is
       caught. */
    ds_row row = 99;
    v[0] = text(names[i]);
    v[1].text = NULL;
    v[1].length = 0;
    v[1].is_null = 1;
    CHECK(ds_insert(t, v, 2, &row) == DS_OK);
    CHECK(row == (ds_row)i);
  }
  return t;
}

static void changes_and_view(void) {
  char names[256];
  ds_table* t = sample();
  ds_value v[2];
  ds_row row = 0;
  ds_log_entry e;
  unsigned status = 0;
  size_t pos = 0;
  ds_column col;
  int index = -1;

  CHECK(ds_column_count(t) == 2);
  CHECK(ds_get_column(t, 1, &col) == DS_OK && strcmp(col.name, "Cidade") == 0 && col.width == 20);
  CHECK(ds_find_column(t, "NOME", &index) == DS_OK && index == 0);
  CHECK(ds_find_column(t, "Telefone", &index) == DS_ENOFIELD);
  CHECK(strstr(ds_error_text(t, DS_ENOFIELD), "Telefone") != NULL);

  /* The trailing blanks do not survive: the view below shows "Joaquim". */
  v[0] = text("Joaquim   ");
  v[1] = text("Porto");
  /* A change keeps the old version: row 0 stays, marked as replaced, and the new values get the
     next free number, 4 after rows 0 to 3. */
  CHECK(ds_modify(t, 0, v, 2, &row) == DS_OK && row == 4);
  CHECK(ds_delete(t, 2) == DS_OK);
  CHECK(ds_row_status(t, 0, &status) == DS_OK && status == (DS_ROW_INSERTED | DS_ROW_REPLACED));
  CHECK(ds_row_status(t, 4, &status) == DS_OK && status == (DS_ROW_INSERTED | DS_ROW_MODIFIED));
  CHECK(ds_row_status(t, 2, &status) == DS_OK && status == (DS_ROW_INSERTED | DS_ROW_DELETED));
  /* Four inserts, one modification and one deletion make six entries, at 0 to 5, so entry 6 below
     is just past the end. */
  CHECK(ds_log_count(t) == 6);
  CHECK(ds_get_log(t, 4, &e) == DS_OK && e.kind == DS_LOG_MODIFY && e.row == 4 && e.replaced == 0);
  CHECK(ds_get_log(t, 5, &e) == DS_OK && e.kind == DS_LOG_DELETE && e.row == 2);
  CHECK(ds_get_log(t, 6, &e) == DS_EARG);
  CHECK(ds_changed(t) == 1);
  view_names(t, names, sizeof names);
  /* Row 4 is shown where row 0 stood, not at the end, and the deleted row 2 is gone. */
  CHECK(strcmp(names, "Joaquim,joão,JOANA") == 0);

  CHECK(ds_set_filter(t, "Nome like'JO%'", DS_FILTER_CASE_INSENSITIVE) == DS_OK);
  CHECK(ds_set_order(t, "nome") == DS_OK);
  view_names(t, names, sizeof names);
  /* Ordering ignores case and accents: joana, joao, joaquim differ first at the fourth letter, n <
     o < q. Row 3, JOANA, therefore comes first. */
  CHECK(strcmp(names, "JOANA,joão,Joaquim") == 0);
  CHECK(ds_view_find(t, 3, &pos) == DS_OK && pos == 0);
  CHECK(ds_view_find(t, 2, &pos) == DS_EROW);
  CHECK(ds_set_filter(t, "Nome like'joao%'", DS_FILTER_CASE_INSENSITIVE) == DS_OK);
  view_names(t, names, sizeof names);
  CHECK(strcmp(names, "joão") == 0);

  CHECK(ds_set_filter(t, "Nome = 'x'", 0) == DS_EBADFILTER);
  CHECK(strstr(ds_error_text(t, DS_EBADFILTER), "Nome = 'x'") != NULL);
  CHECK(ds_view_count(t) == 1); /* the previous filter stays */
  /* The first field exists and the second does not; one unknown field refuses the whole ordering. */
  CHECK(ds_set_order(t, "Cidade;Telefone") == DS_ENOFIELD);
  /* NULL takes the filter or the ordering away, which brings back the three visible rows 4, 1 and
     3. */
  CHECK(ds_set_filter(t, NULL, 0) == DS_OK);
  CHECK(ds_set_order(t, NULL) == DS_OK);
  CHECK(ds_view_count(t) == 3);
  ds_destroy(t);
}

static void arguments(void) {
  ds_table* t = sample();
  /* Never filled before the two ds_insert calls that get it: these are to be refused for the null
     table, and for one value against two columns. */
  ds_value v;
  ds_row row;
  size_t pos;
  CHECK(ds_load(NULL, "x", 1) == DS_EARG);
  CHECK(ds_insert(NULL, &v, 1, &row) == DS_EARG);
  CHECK(ds_view_row(NULL, 0, &row) == DS_EARG);
  CHECK(ds_view_find(NULL, 0, &pos) == DS_EARG);
  CHECK(ds_view_count(NULL) == 0 && ds_row_count(NULL) == 0 && ds_changed(NULL) == 0);
  CHECK(ds_column_count(NULL) == 0 && ds_log_count(NULL) == 0 && ds_param_flag(NULL, "x") == 0);
  CHECK(strcmp(ds_error_text(NULL, DS_EARG), "Invalid argument") == 0);
  CHECK(ds_view_row(t, 4, &row) == DS_EARG);
  CHECK(ds_view_row(t, 0, NULL) == DS_EARG);
  /* Columns are 0 and 1. A bad column is a bad argument, while a row that does not exist has its
     own code, as the next check shows. */
  CHECK(ds_get_value(t, 0, 2, &v) == DS_EARG);
  CHECK(ds_get_value(t, 9, 0, &v) == DS_EROW);
  CHECK(ds_insert(t, NULL, 2, &row) == DS_EARG);
  CHECK(ds_insert(t, &v, 1, &row) == DS_EARG);
  CHECK(ds_define_column(t, "Mais", DS_TYPE_STRING, 20, 0) == DS_EARG); /* rows exist */
  CHECK(ds_set_stream_form(t, 7) == DS_EARG);
  /* A null value still comes with a text pointer that is not NULL, so round_trip can hand it to
     memcmp with length 0. */
  CHECK(ds_get_value(t, 0, 1, &v) == DS_OK && v.is_null == 1 && v.text != NULL);
  CHECK(strcmp(ds_error_text(NULL, DS_ENOMEM), "Out of memory") == 0);
  CHECK(ds_error_text(t, 12345) != NULL);
  ds_destroy(NULL);
  ds_destroy(t);
}

/* A ds_sink gathering the pieces into one block (a fixed-size one: the
 * sample is small). */
struct gathered {
  unsigned char bytes[16384];
  size_t length;
};
static int gather(void* context, const unsigned char* bytes, size_t length) {
  struct gathered* g = (struct gathered*)context;
  /* Subtracting from the size cannot wrap, since g->length never exceeds it; adding length to
     g->length could. Returning 1 reports that the piece was not taken. */
  if (length > sizeof g->bytes - g->length) return 1;
  memcpy(g->bytes + g->length, bytes, length);
  g->length += length;
  return 0;
}

/* Renders a changed table in one form, loads the result into a second table and compares the two
   row by row, including the hidden rows and the size of the log. */
static void round_trip(int form) {
  ds_table* t = sample();
  ds_table* back = ds_create();
  unsigned char* bytes = NULL;
  size_t length = 0, i;
  ds_value v[2];
  ds_row row;
  /* Quote, markup characters, a tab and a character of four UTF-8 bytes: each must come back
     unchanged from the XML forms as well as the binary one. */
  v[0] = text("d'Ávila <&> \t😀");
  v[1] = text("São Paulo");
  CHECK(ds_modify(t, 1, v, 2, &row) == DS_OK);
  CHECK(ds_delete(t, 3) == DS_OK);
  CHECK(ds_set_filter(t, "Nome like'M%'", 0) == DS_OK); /* rendering ignores the filter */
  CHECK(ds_set_stream_form(t, form) == DS_OK);
  CHECK(ds_render(t, &bytes, &length) == DS_OK && bytes != NULL && length > 0);
  {
    /* Static keeps the 16 KB block off the stack, but it is then shared by the three rounds, so
       the length must be reset each time. */
    static struct gathered pieces;
    pieces.length = 0;
    CHECK(ds_render_to(t, gather, &pieces) == DS_OK);
    CHECK(pieces.length == length && memcmp(pieces.bytes, bytes, length) == 0);
    CHECK(ds_render_to(t, NULL, NULL) == DS_EARG);
  }
  CHECK(ds_load(back, bytes, length) == DS_OK);
  /* Only t's own renderings are given back, each once. */
  CHECK(ds_free(back, bytes) == DS_EARG);
  CHECK(ds_free(t, v) == DS_EARG);
  CHECK(ds_free(t, bytes) == DS_OK);
  CHECK(ds_free(t, bytes) == DS_EARG);
  CHECK(ds_free(t, NULL) == DS_OK);
  CHECK(ds_free(NULL, NULL) == DS_EARG);
  CHECK(ds_changed(back) == 0);
  CHECK(ds_row_count(back) == ds_row_count(t) && ds_log_count(back) == ds_log_count(t));
  for (i = 0; i < ds_row_count(t); ++i) {
    /* Different starting values, so that two calls that report success without writing a status do
       not pass as equal. */
    unsigned a = 0, b = 1;
    ds_value x, y;
    int c;
    CHECK(ds_row_status(t, (ds_row)i, &a) == DS_OK && ds_row_status(back, (ds_row)i, &b) == DS_OK && a == b);
    for (c = 0; c < 2; ++c) {
      /* x and y are read only when both calls wrote them. */
      const int read = ds_get_value(t, (ds_row)i, c, &x) == DS_OK && ds_get_value(back, (ds_row)i, c, &y) == DS_OK;
      CHECK(read);
      if (read) CHECK(x.is_null == y.is_null && x.length == y.length && memcmp(x.text, y.text, x.length) == 0);
    }
  }
  /* Five rows less the replaced row 1 and the deleted row 3. Had t's filter travelled with the
     packet, only Maria would show. */
  CHECK(ds_view_count(back) == 3);
  CHECK(ds_check_start(back, "<?xm", 4) == DS_OK && ds_view_count(back) == 3);
  CHECK(ds_check_start(back, "not a packet", 12) == DS_EBADPACKET && ds_view_count(back) == 3);
  CHECK(ds_check_start(NULL, "x", 1) == DS_EARG);
  /* Unlike ds_check_start, which leaves the table as it was, a refused load empties it, columns
     included. */
  CHECK(ds_load(back, "not a packet", 12) == DS_EBADPACKET);
  CHECK(ds_row_count(back) == 0 && ds_column_count(back) == 0);
  CHECK(strlen(ds_error_text(back, DS_EBADPACKET)) > 0);
  ds_destroy(back);
  ds_destroy(t);
}

int main(void) {
  changes_and_view();
  arguments();
  round_trip(DS_FORM_BINARY);
  round_trip(DS_FORM_XML);
  round_trip(DS_FORM_XML_UTF8);
  if (failures) printf("%d checks failed\n", failures);
  return failures ? 1 : 0;
}
