/*
 * Examines an engine table by working its content out a second way and comparing. DescribeTable
 * turns the content into text, which CheckRoundTrip compares before and after a reload;
 * CheckStoredForm replays the change log and sets the result against the statuses and the view.
 * CheckLoad is the way in for raw bytes: it either examines the refusal or runs both checks on the
 * loaded table. A failed FUZZ_CHECK aborts, so each step can rely on those before it.
 */
#include "TableChecks.h"

#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "Handle.h"
#include "Utf8.h"

namespace fuzz {
namespace {

struct TableDeleter {
  void operator()(ds_table* t) const { ds_destroy(t); }
};
using TablePtr = std::unique_ptr<ds_table, TableDeleter>;

// Built from the length, not up to a NUL, so that CheckStoredForm can find a NUL inside a value.
std::string Text(const ds_value& v) { return std::string(v.text, v.length); }

bool Visible(unsigned status) { return (status & (DS_ROW_DELETED | DS_ROW_REPLACED)) == 0; }

// Copies the packet into a string and gives the engine's buffer back at once, so the caller has
// nothing to free. The form stays set on the table afterwards.
std::string Render(ds_table* t, int form) {
  FUZZ_CHECK(ds_set_stream_form(t, form) == DS_OK, "form " + std::to_string(form));
  unsigned char* bytes = nullptr;
  size_t length = 0;
  const int rc = ds_render(t, &bytes, &length);
  FUZZ_CHECK(rc == DS_OK, "rendering in form " + std::to_string(form) + " failed: " + ds_error_text(t, rc));
  std::string out(reinterpret_cast<const char*>(bytes), length);
  ds_free(t, bytes);
  return out;
}

}  // namespace

std::string DescribeTable(const ds_table* t) {
  std::string out;
  const int columns = ds_column_count(t);
  for (int c = 0; c < columns; ++c) {
    ds_column col;
    FUZZ_CHECK(ds_get_column(t, c, &col) == DS_OK, "column " + std::to_string(c));
    // Printable escapes line feeds, so a name or value cannot break its line and pass for another
    // entry.
    out += "column " + Printable(col.name) + " type " + std::to_string(col.type) + " width " +
           std::to_string(col.width) + " attributes " + std::to_string(col.attributes) + "\n";
  }
  // The C interface only answers for parameters it is asked about by name;
  // the whole list is read from the table itself.
  for (const ds::Param& p : t->impl.data().params)
    out += "param " + Printable(p.name) + "=" + Printable(p.value) + (p.is_true_boolean ? " true" : "") + "\n";
  const size_t rows = ds_row_count(t);
  for (size_t r = 0; r < rows; ++r) {
    unsigned status = 0;
    FUZZ_CHECK(ds_row_status(t, static_cast<ds_row>(r), &status) == DS_OK, "row " + std::to_string(r));
    out += "row " + std::to_string(r) + " status " + std::to_string(status);
    for (int c = 0; c < columns; ++c) {
      ds_value v;
      FUZZ_CHECK(ds_get_value(t, static_cast<ds_row>(r), c, &v) == DS_OK, "value");
      // A null has no quotes, which keeps it apart from the text 'null' and from the empty text
      // ''.
      out += v.is_null ? " null" : " '" + Printable(Text(v)) + "'";
    }
    out += "\n";
  }
  const size_t log = ds_log_count(t);
  for (size_t i = 0; i < log; ++i) {
    ds_log_entry e;
    FUZZ_CHECK(ds_get_log(t, i, &e) == DS_OK, "log entry " + std::to_string(i));
    out += "log " + std::to_string(e.kind) + " " + std::to_string(e.row) + " " + std::to_string(e.replaced) + "\n";
  }
  return out;
}

// Works in three passes: the values against the column widths, the statuses against the replayed
// log, and the view against the number of visible rows counted in the first pass.
void CheckStoredForm(const ds_table* t) {
  const int columns = ds_column_count(t);
  std::vector<int> widths;
  for (int c = 0; c < columns; ++c) {
    ds_column col;
    FUZZ_CHECK(ds_get_column(t, c, &col) == DS_OK, "column");
    FUZZ_CHECK(col.name && *col.name && DecodeUtf8(col.name), "column name");
    FUZZ_CHECK(col.width >= 1, "column width " + std::to_string(col.width));
    widths.push_back(col.width);
  }
  const size_t rows = ds_row_count(t);
  size_t visible = 0;
  for (size_t r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      ds_value v;
      FUZZ_CHECK(ds_get_value(t, static_cast<ds_row>(r), c, &v) == DS_OK, "value");
      if (v.is_null) continue;
      const std::string text = Text(v);
      const auto points = DecodeUtf8(text);
      const std::string where = "row " + std::to_string(r) + " column " + std::to_string(c) + ": '" +
                                Printable(text) + "'";
      FUZZ_CHECK(points.has_value(), where + " is not valid UTF-8");
      // The width counts code points, not bytes: "é" takes one place though it is two bytes long.
      FUZZ_CHECK(points->size() <= static_cast<size_t>(widths[static_cast<size_t>(c)]), where + " is too long");
      FUZZ_CHECK(text.find('\0') == std::string::npos, where + " holds a NUL");
      FUZZ_CHECK(text.empty() || text.back() != ' ', where + " ends in a blank");
    }
    unsigned status = 0;
    ds_row_status(t, static_cast<ds_row>(r), &status);
    visible += Visible(status);
  }

  // The log creates the last rows in its order; every row before them is
  // unchanged. Replaying it gives each row's status.
  const size_t log = ds_log_count(t);
  size_t created = 0;
  std::vector<ds_log_entry> entries(log);
  for (size_t i = 0; i < log; ++i) {
    FUZZ_CHECK(ds_get_log(t, i, &entries[i]) == DS_OK, "log");
    // Inserts and modifications each append one row; a delete only marks an existing one.
    created += entries[i].kind != DS_LOG_DELETE;
  }
  // Without this check the subtraction below could wrap around to a huge index.
  FUZZ_CHECK(created <= rows, "the log creates more rows than are stored");
  std::vector<unsigned> expected(rows, 0);
  // With 5 rows and a log of insert, modify, delete, two rows were created, so the replay starts
  // at row 3 and the rows 0 to 2 start with status 0.
  size_t next = rows - created;
  for (size_t i = 0; i < log; ++i) {
    const ds_log_entry& e = entries[i];
    const std::string where = "log entry " + std::to_string(i);
    switch (e.kind) {
      case DS_LOG_INSERT:
        FUZZ_CHECK(e.row == next && e.replaced == e.row, where);
        expected[next++] = DS_ROW_INSERTED;
        break;
      case DS_LOG_MODIFY:
        // The replaced row must be older than the new one and still visible, so a version is
        // replaced at most once. The range test stands before the lookup in expected, which it
        // protects.
        FUZZ_CHECK(e.row == next && e.replaced < next && Visible(expected[e.replaced]), where);
        // If row 3 was inserted and is then modified as row 4, row 4 gets inserted and modified,
        // and row 3 gets inserted and replaced.
        expected[next++] = DS_ROW_MODIFIED | (expected[e.replaced] & DS_ROW_INSERTED);
        expected[e.replaced] |= DS_ROW_REPLACED;
        break;
      case DS_LOG_DELETE:
        // No row is created here, so next stays where it is; a row already deleted or replaced
        // cannot be deleted.
        FUZZ_CHECK(e.row < next && e.replaced == e.row && Visible(expected[e.row]), where);
        expected[e.row] |= DS_ROW_DELETED;
        break;
      default:
        FUZZ_CHECK(false, where + " has the kind " + std::to_string(e.kind));
    }
  }
  for (size_t r = 0; r < rows; ++r) {
    unsigned status = 0;
    ds_row_status(t, static_cast<ds_row>(r), &status);
    FUZZ_CHECK(status == expected[r], "row " + std::to_string(r) + " has status " + std::to_string(status) +
                                          ", the log makes it " + std::to_string(expected[r]));
  }

  FUZZ_CHECK(ds_view_count(t) == visible, "the view holds " + std::to_string(ds_view_count(t)) +
                                              " rows, " + std::to_string(visible) + " are visible");
  // Since the counts agree, it is enough that each view row is visible and is found again at its
  // own position: a row listed twice would fail the second test, so none can be left out.
  for (size_t p = 0; p < ds_view_count(t); ++p) {
    ds_row row;
    size_t back = 0;
    unsigned status = 0;
    FUZZ_CHECK(ds_view_row(t, p, &row) == DS_OK && ds_row_status(t, row, &status) == DS_OK, "view row");
    FUZZ_CHECK(Visible(status), "a hidden row in the view");
    FUZZ_CHECK(ds_view_find(t, row, &back) == DS_OK && back == p, "view_find disagrees with view_row");
  }
}

void CheckRoundTrip(ds_table* t) {
  // Taken once, before any rendering, so all three forms are measured against the same content.
  const std::string before = DescribeTable(t);
  for (int form : {DS_FORM_BINARY, DS_FORM_XML, DS_FORM_XML_UTF8}) {
    const std::string packet = Render(t, form);
    TablePtr copy(ds_create());
    FUZZ_CHECK(copy != nullptr, "ds_create");
    const int rc = ds_load(copy.get(), packet.data(), packet.size());
    FUZZ_CHECK(rc == DS_OK, "a rendered packet (form " + std::to_string(form) + ") does not load: " +
                                ds_error_text(copy.get(), rc) + "\n" + Printable(packet));
    FUZZ_CHECK(DescribeTable(copy.get()) == before,
               "form " + std::to_string(form) + " changed the content:\nbefore\n" + before + "after\n" +
                   DescribeTable(copy.get()));
    // Catches differences in the bytes that the description does not show.
    FUZZ_CHECK(Render(copy.get(), form) == packet, "rendering the reloaded table gives other bytes");
    if (form == DS_FORM_XML) {
      for (char c : packet)
        FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80, "the plain XML form holds a non-ASCII byte");
    }
  }
  // The loop leaves the table in its last form, DS_FORM_XML_UTF8.
  ds_set_stream_form(t, DS_FORM_BINARY);
}

void CheckLoad(const uint8_t* bytes, size_t size) {
  TablePtr t(ds_create());
  FUZZ_CHECK(t != nullptr, "ds_create");
  const int rc = ds_load(t.get(), bytes, size);
  if (rc != DS_OK) {
    // Other error codes count as a fault of the engine, whatever the input.
    FUZZ_CHECK(rc == DS_EBADPACKET || rc == DS_ENOMEM, "load failed with code " + std::to_string(rc));
    const char* message = ds_error_text(t.get(), rc);
    FUZZ_CHECK(message && std::strlen(message) > 0 && std::strlen(message) < DS_MAX_MESSAGE, "message");
    // The table's message must differ from the text given for the code without a table, so that it
    // says more than the code does.
    FUZZ_CHECK(std::strcmp(message, ds_error_text(nullptr, rc)) != 0,
               std::string("a refusal without a message of its own: ") + message);
    // A refused load must leave the table empty, with nothing of the part already read.
    FUZZ_CHECK(ds_column_count(t.get()) == 0 && ds_row_count(t.get()) == 0 && ds_log_count(t.get()) == 0,
               "a refused packet left content behind");
    return;
  }
  // No filter has been set on this new table, as CheckStoredForm requires.
  CheckStoredForm(t.get());
  CheckRoundTrip(t.get());
}

}  // namespace fuzz
