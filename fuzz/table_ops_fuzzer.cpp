// Decodes the input into a sequence of table operations (insert, modify,
// delete, filter, order, render and reload, and calls that must be refused)
// and runs each on an engine table and on a naive reference model. After
// every operation the two must agree on the statuses and values of all
// stored rows, the change log, the changed flag and the view, row by row.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ReferenceTable.h"
#include "TableChecks.h"
#include "Utf8.h"
#include "dsengine.h"

namespace {

using fuzz::ReferenceTable;
using fuzz::Value;

// The pieces texts are made of: case pairs, accents precomposed and not,
// letters whose folding changes their length, the like wildcards, the quote,
// blanks, the characters XML must escape, and characters it cannot hold.
const char* const kPieces[] = {
    "a", "b", "A", "B", "\xC3\xA1" /* á */, "\xC3\x81" /* Á */, "e\xCC\x81" /* e + acute */, "\xC3\xA9",
    "\xC3\x9F" /* ß */, "ss", "\xC4\xB0" /* İ */, "\xC4\xB1" /* ı */, "\xC7\x85" /* ǅ */,
    "\xEF\xAC\x81" /* ﬁ */, "%", "_", "'", " ", "\t", "\n", "\r", "<", "&", "\"", "]]>",
    "\xF0\x9F\x98\x80" /* emoji */, "\x01", "\xEF\xBF\xBE" /* U+FFFE */, "\xC2\xA0", "\xCE\xA3", "\xCF\x82",
    "\xCF\x83", "&#38;", "z", "Z", "1",
};
// A byte picks a piece by its remainder, so adding or moving a piece changes what existing inputs
// mean.
constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];
// Columns are taken from the front, so "Nome" exists in every run, which the refused calls of Step
// rely on. The names must stay plain ASCII letters, because their case is changed by flipping one
// bit, and "Nada" must not become one of them.
const char* const kColumnNames[] = {"Nome", "Emdereco", "Cidade"};

// Holds the engine table and the model side by side. Step applies one operation to both and
// Compare then demands that they agree, so each step starts from equal states.
class Run {
 public:
  // The model is built first, from columns read off the input, and the engine table is then
  // defined from the model's columns, so both start with the same names and widths.
  explicit Run(FuzzedDataProvider& in) : in_(in), model_(Columns(in)) {
    table_ = ds_create();
    FUZZ_CHECK(table_ != nullptr, "ds_create");
    for (const fuzz::RefColumn& c : model_.columns())
      FUZZ_CHECK(ds_define_column(table_, c.name.c_str(), DS_TYPE_STRING, c.width, DS_ATTR_UNNAMED) == DS_OK,
                 "define column");
  }
  ~Run() { ds_destroy(table_); }

  void Go() {
    // The cap of 200 bounds the time of one input, since Compare walks the whole table after each
    // step. When the input runs out within a step, the provider returns the lowest value of each
    // range, so the step still ends with valid choices.
    for (int step = 0; step < 200 && in_.remaining_bytes() > 0; ++step) {
      const std::string op = Step(in_.ConsumeIntegralInRange<int>(0, 11));
      Compare(op);
    }
  }

 private:
  // Static because it runs while model_ is still being initialised.
  static std::vector<fuzz::RefColumn> Columns(FuzzedDataProvider& in) {
    const int count = in.ConsumeIntegralInRange<int>(1, 3);
    std::vector<fuzz::RefColumn> columns;
    for (int c = 0; c < count; ++c) columns.push_back({kColumnNames[c], in.ConsumeIntegralInRange<int>(1, 24)});
    return columns;
  }

  int columns() const { return static_cast<int>(model_.columns().size()); }

  // The limit counts pieces, not characters: "]]>" is one piece of three characters, so a text may
  // be much longer than most_pieces.
  std::string Text(size_t most_pieces, bool allow_nul) {
    std::string text;
    const size_t pieces = in_.ConsumeIntegralInRange<size_t>(0, most_pieces);
    for (size_t i = 0; i < pieces; ++i) {
      const uint8_t b = in_.ConsumeIntegral<uint8_t>();
      // With NUL allowed, byte 255 stands for it. Otherwise 255 is taken like the rest: 255 % 36
      // is 3, which gives "B".
      if (allow_nul && b == 255) text += '\0';
      else text += kPieces[b % kPieceCount];
    }
    return text;
  }

  // Values for a new row, as given to the engine and in their stored form.
  std::vector<std::string> Texts(std::vector<Value>& stored, std::vector<bool>& nulls) {
    // Appends one entry per column to each list, so stored and nulls must come in empty. About one
    // value in eight is null. The four pieces beyond the column's width make texts that have to be
    // cut.
    std::vector<std::string> texts;
    for (int c = 0; c < columns(); ++c) {
      const bool null = in_.ConsumeIntegralInRange<int>(0, 7) == 0;
      texts.push_back(null ? std::string() : Text(static_cast<size_t>(model_.columns()[c].width) + 4, true));
      nulls.push_back(null);
      stored.push_back(null ? Value() : Value(ReferenceTable::Stored(texts.back(), model_.columns()[c].width)));
    }
    return texts;
  }

  // The results point into texts, which must stay alive and unchanged until the engine call is
  // over. Passing the size lets a NUL inside a text reach the engine.
  static std::vector<ds_value> Values(const std::vector<std::string>& texts, const std::vector<bool>& nulls) {
    std::vector<ds_value> values;
    for (size_t c = 0; c < texts.size(); ++c) values.push_back({texts[c].data(), texts[c].size(), nulls[c] ? 1 : 0});
    return values;
  }

  // A row of the view when there is one, otherwise any stored row.
  bool PickVisible(ds_row& row) {
    const std::vector<ds_row>& view = model_.View();
    // With an empty view, row is left unset, so the caller must return before using it. Otherwise
    // the pick comes from the model's view, which the last Compare found equal to the engine's.
    if (view.empty()) return false;
    row = view[in_.ConsumeIntegralInRange<size_t>(0, view.size() - 1)];
    return true;
  }

  // Returns a description of what was done, which Compare puts into its failure messages. Insert
  // has two of the twelve numbers, so tables tend to grow.
  std::string Step(int op) {
    switch (op) {
      case 0:
      case 1: {
        std::vector<Value> stored;
        std::vector<bool> nulls;
        const std::vector<std::string> texts = Texts(stored, nulls);
        const std::vector<ds_value> values = Values(texts, nulls);
        ds_row row;
        const int rc = ds_insert(table_, values.data(), columns(), &row);
        FUZZ_CHECK(rc == DS_OK, std::string("insert: ") + ds_error_text(table_, rc));
        // The model's own insert happens inside this check, so the check cannot be removed without
        // leaving the model one row behind. The modify and raw insert cases work the same way.
        FUZZ_CHECK(row == model_.Insert(stored), "insert gave row " + std::to_string(row));
        return "insert";
      }
      case 2: {
        ds_row target;
        if (!PickVisible(target)) return "modify (no row)";
        std::vector<Value> stored;
        std::vector<bool> nulls;
        const std::vector<std::string> texts = Texts(stored, nulls);
        const std::vector<ds_value> values = Values(texts, nulls);
        ds_row row;
        const int rc = ds_modify(table_, target, values.data(), columns(), &row);
        FUZZ_CHECK(rc == DS_OK, std::string("modify: ") + ds_error_text(table_, rc));
        FUZZ_CHECK(row == model_.Modify(target, stored), "modify gave row " + std::to_string(row));
        return "modify " + std::to_string(target);
      }
      case 3: {
        ds_row target;
        if (!PickVisible(target)) return "delete (no row)";
        const int rc = ds_delete(table_, target);
        FUZZ_CHECK(rc == DS_OK, std::string("delete: ") + ds_error_text(table_, rc));
        model_.Delete(target);
        return "delete " + std::to_string(target);
      }
      case 4: {
        // A row that is hidden or does not exist cannot be changed.
        const ds_row target = in_.ConsumeIntegralInRange<ds_row>(0, static_cast<ds_row>(model_.row_count() + 2));
        if (target < model_.row_count() && model_.visible(target)) return "refused change (visible row)";
        std::vector<Value> stored;
        std::vector<bool> nulls;
        const std::vector<std::string> texts = Texts(stored, nulls);
        const std::vector<ds_value> values = Values(texts, nulls);
        ds_row row;
        // The values themselves are acceptable, which leaves the row number as the reason to
        // refuse. Nothing is done to the model, so Compare also shows that the refusals changed
        // nothing.
        FUZZ_CHECK(ds_modify(table_, target, values.data(), columns(), &row) == DS_EROW, "modify of a hidden row");
        FUZZ_CHECK(ds_delete(table_, target) == DS_EROW, "delete of a hidden row");
        return "refused change " + std::to_string(target);
      }
      case 5: return Filter();
      case 6: {
        // A null pointer and an empty text must both drop the filter.
        FUZZ_CHECK(ds_set_filter(table_, in_.ConsumeBool() ? nullptr : "", 0) == DS_OK, "drop filter");
        model_.DropFilter();
        return "no filter";
      }
      case 7: return Order();
      case 8: {
        // Relies on the form constants being consecutive, with binary the lowest and UTF-8 XML the
        // highest.
        const int form = in_.ConsumeIntegralInRange<int>(DS_FORM_BINARY, DS_FORM_XML_UTF8);
        FUZZ_CHECK(ds_set_stream_form(table_, form) == DS_OK, "stream form");
        unsigned char* bytes = nullptr;
        size_t length = 0;
        int rc = ds_render(table_, &bytes, &length);
        FUZZ_CHECK(rc == DS_OK, std::string("render: ") + ds_error_text(table_, rc));
        const std::string packet(reinterpret_cast<char*>(bytes), length);
        ds_free(table_, bytes);
        // The packet goes back into the table it came from, so whatever the engine keeps or resets
        // on loading must match the model's Reload.
        rc = ds_load(table_, packet.data(), packet.size());
        FUZZ_CHECK(rc == DS_OK, std::string("reload: ") + ds_error_text(table_, rc) + "\n" + fuzz::Printable(packet));
        model_.Reload();
        return "reload in form " + std::to_string(form);
      }
      case 9: {
        // Raw bytes, valid UTF-8 or not: the engine stores a well-formed text.
        const int column = in_.ConsumeIntegralInRange<int>(0, columns() - 1);
        const std::string raw = in_.ConsumeBytesAsString(in_.ConsumeIntegralInRange<size_t>(0, 40));
        std::vector<std::string> texts(static_cast<size_t>(columns()));
        // The other columns stay null, so a failure can only concern the raw one.
        std::vector<bool> nulls(static_cast<size_t>(columns()), true);
        texts[static_cast<size_t>(column)] = raw;
        nulls[static_cast<size_t>(column)] = false;
        const std::vector<ds_value> values = Values(texts, nulls);
        ds_row row;
        const int rc = ds_insert(table_, values.data(), columns(), &row);
        FUZZ_CHECK(rc == DS_OK, std::string("insert of raw bytes: ") + ds_error_text(table_, rc));
        ds_value v;
        ds_get_value(table_, row, column, &v);
        const std::string text(v.text, v.length);
        const auto points = fuzz::DecodeUtf8(text);
        const int width = model_.columns()[static_cast<size_t>(column)].width;
        const std::string where = "raw '" + fuzz::Printable(raw) + "' stored as '" + fuzz::Printable(text) + "'";
        FUZZ_CHECK(!v.is_null && points && points->size() <= static_cast<size_t>(width), where);
        FUZZ_CHECK(text.find('\0') == std::string::npos && (text.empty() || text.back() != ' '), where);
        // For well-formed input the exact stored text is known. For malformed input only the rules
        // above are checked: valid UTF-8, within the width, no NUL and no trailing space. The
        // model then takes over the engine's own text, so that later steps can still be compared.
        if (fuzz::DecodeUtf8(raw)) FUZZ_CHECK(text == ReferenceTable::Stored(raw, width), where);
        std::vector<Value> stored(static_cast<size_t>(columns()));
        stored[static_cast<size_t>(column)] = text;
        FUZZ_CHECK(row == model_.Insert(stored), "raw insert row");
        return "insert raw";
      }
      case 10: {
        // Calls the engine must refuse without changing anything.
        std::vector<ds_value> values(4, ds_value{"x", 1, 0});
        ds_row row;
        FUZZ_CHECK(ds_insert(table_, values.data(), columns() + 1, &row) == DS_EARG, "insert with too many values");
        FUZZ_CHECK(ds_set_order(table_, "Nome;Nada") == DS_ENOFIELD, "order by an unknown field");
        // The last entry looks closed but is not: its two final quotes stand for one quote inside
        // the pattern. The index range below must be kept in step with this list.
        static const char* const kBad[] = {"Nome like'abc", "Nome = 'x'", "like'x'", "Nome like 'a' b", "'x'",
                                           "Nome like", "Nome 'x'", "Nome like'a''"};
        const char* bad = kBad[in_.ConsumeIntegralInRange<size_t>(0, 7)];
        FUZZ_CHECK(ds_set_filter(table_, bad, DS_FILTER_CASE_INSENSITIVE) == DS_EBADFILTER, bad);
        FUZZ_CHECK(ds_set_filter(table_, "Nada like'x%'", 0) == DS_ENOFIELD, "filter on an unknown field");
        return "refused calls";
      }
      default: {
        // Rows taken in or dropped by the view while an ordering and a filter
        // are in force, then the whole stored table checked.
        if (in_.ConsumeBool()) return Order();
        return Filter();
      }
    }
  }

  // Writes a filter text with varied case and blanks for the engine, but hands the model the
  // column, pattern and case flag directly. The model never parses, so it cannot share a parsing
  // mistake.
  std::string Filter() {
    const bool unknown = in_.ConsumeIntegralInRange<int>(0, 15) == 0;
    const int column = in_.ConsumeIntegralInRange<int>(0, columns() - 1);
    std::string name = unknown ? "Nada" : model_.columns()[static_cast<size_t>(column)].name;
    const uint32_t cases = in_.ConsumeIntegral<uint32_t>();
    // Each bit of cases flips the case of one letter, as 'N' (0x4E) and 'n' (0x6E) differ by 0x20
    // alone. With cases equal to 1, "Nome" becomes "nome", which must still find the column.
    for (size_t i = 0; i < name.size(); ++i)
      if (cases & (1u << (i % 32))) name[i] = static_cast<char>(name[i] ^ 0x20);
    static const char* const kBlanks[] = {"", " ", "  ", "\t", "\n "};
    const auto blank = [&](bool needed) {
      // Index 0 is the empty blank. It is left out between the name and the keyword, which would
      // otherwise run together as "Nomelike".
      const char* b = kBlanks[in_.ConsumeIntegralInRange<size_t>(needed ? 1 : 0, 4)];
      return std::string(b);
    };
    static const char* const kLike[] = {"like", "LIKE", "Like", "lIkE"};
    std::string pattern;
    if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) {
      // Longer than a pattern may be: only its first 255 characters count.
      const std::string piece = kPieces[in_.ConsumeIntegral<uint8_t>() % kPieceCount];
      // Falls on both sides of the limit: 254 one-character pieces and the "%" make exactly 255
      // characters, while with 255 pieces the "%" is cut off and the pattern no longer ends in a
      // wildcard.
      const size_t repeat = in_.ConsumeIntegralInRange<size_t>(250, 260);
      for (size_t i = 0; i < repeat; ++i) pattern += piece;
      pattern += "%";
    } else {
      // No NUL here, because the filter is passed as a C string and would end at it.
      pattern = Text(10, false);
    }
    std::string quoted;
    // A quote inside the pattern is written twice, so a'b becomes a''b. The model gets the pattern
    // undoubled.
    for (char c : pattern) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string text = blank(false) + name + blank(true) + kLike[in_.ConsumeIntegralInRange<size_t>(0, 3)] +
                             blank(false) + "'" + quoted + "'" + blank(false);
    const unsigned options = in_.ConsumeIntegralInRange<unsigned>(0, 3);
    const int rc = ds_set_filter(table_, text.c_str(), options);
    const std::string what = "filter \"" + fuzz::Printable(text) + "\" options " + std::to_string(options);
    // The model is left alone, so Compare checks that a refused filter leaves the earlier one in
    // force.
    if (unknown) {
      FUZZ_CHECK(rc == DS_ENOFIELD, what + ": " + ds_error_text(table_, rc));
      return what + " (refused)";
    }
    FUZZ_CHECK(rc == DS_OK, what + ": " + ds_error_text(table_, rc));
    // The result is used without a test, which holds only while each entry of kPieces is valid
    // UTF-8 by itself. The cut counts characters, so it never splits one.
    std::u32string points = *fuzz::DecodeUtf8(pattern);
    if (points.size() > 255) points.resize(255);
    // Only the case option reaches the model; any other option bit must therefore make no
    // difference to the view.
    model_.SetFilter(column, fuzz::EncodeUtf8(points), options & DS_FILTER_CASE_INSENSITIVE);
    return what;
  }

  std::string Order() {
    std::vector<int> fields;
    std::string names;
    // With a count of 0 both sides get an empty ordering, which the engine must accept. The same
    // column may be drawn twice and is then passed on twice.
    const int count = in_.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < count; ++i) {
      const int c = in_.ConsumeIntegralInRange<int>(0, columns() - 1);
      fields.push_back(c);
      if (i > 0) names += in_.ConsumeBool() ? ";" : " ; ";
      std::string name = model_.columns()[static_cast<size_t>(c)].name;
      if (in_.ConsumeBool()) name[0] = static_cast<char>(name[0] ^ 0x20);
      names += name;
    }
    const int rc = ds_set_order(table_, names.c_str());
    FUZZ_CHECK(rc == DS_OK, "order \"" + names + "\": " + ds_error_text(table_, rc));
    model_.SetOrder(fields);
    return "order \"" + names + "\"";
  }

  void Compare(const std::string& op) {
    const std::string where = "after " + op + ": ";
    // Comes first because the loops below run over the model's rows and read the same numbers from
    // the engine.
    FUZZ_CHECK(ds_row_count(table_) == model_.row_count(), where + "row count");
    FUZZ_CHECK(ds_column_count(table_) == columns(), where + "column count");
    for (int c = 0; c < columns(); ++c) {
      ds_column col;
      ds_get_column(table_, c, &col);
      FUZZ_CHECK(col.name == model_.columns()[static_cast<size_t>(c)].name &&
                     col.width == model_.columns()[static_cast<size_t>(c)].width,
                 where + "column " + std::to_string(c));
    }
    for (ds_row r = 0; r < model_.row_count(); ++r) {
      unsigned status = 0;
      ds_row_status(table_, r, &status);
      FUZZ_CHECK(status == model_.status(r), where + "status of row " + std::to_string(r) + ": " +
                                                 std::to_string(status) + ", expected " +
                                                 std::to_string(model_.status(r)));
      for (int c = 0; c < columns(); ++c) {
        ds_value v;
        ds_get_value(table_, r, c, &v);
        const Value& m = model_.value(r, c);
        // Null and the empty text are kept apart here: a null becomes an empty optional, which
        // does not equal a Value holding "".
        const Value e = v.is_null ? Value() : Value(std::string(v.text, v.length));
        FUZZ_CHECK(e == m, where + "row " + std::to_string(r) + " column " + std::to_string(c) + ": '" +
                               fuzz::Printable(e.value_or("<null>")) + "', expected '" +
                               fuzz::Printable(m.value_or("<null>")) + "'");
      }
    }
    // Equal sizes are settled before the entries are read by the model's index.
    FUZZ_CHECK(ds_log_count(table_) == model_.log().size(), where + "log size");
    for (size_t i = 0; i < model_.log().size(); ++i) {
      ds_log_entry e;
      FUZZ_CHECK(ds_get_log(table_, i, &e) == DS_OK, where + "log entry " + std::to_string(i) + " unreadable");
      const ds_log_entry& m = model_.log()[i];
      FUZZ_CHECK(e.kind == m.kind && e.row == m.row && e.replaced == m.replaced,
                 where + "log entry " + std::to_string(i));
    }
    FUZZ_CHECK((ds_changed(table_) != 0) == model_.changed(), where + "changed flag");

    const std::vector<ds_row> expected = model_.View();
    // Joining the row numbers lets one comparison cover length, order and content, and the message
    // can show both views. The space keeps rows 1 and 2 from looking like row 12.
    std::string seen, wanted;
    for (ds_row r : expected) wanted += std::to_string(r) + " ";
    for (size_t p = 0; p < ds_view_count(table_); ++p) {
      ds_row r;
      ds_view_row(table_, p, &r);
      seen += std::to_string(r) + " ";
    }
    FUZZ_CHECK(seen == wanted, where + "view\n  engine " + seen + "\n  model  " + wanted);
    for (size_t p = 0; p < expected.size(); ++p) {
      size_t position = 0;
      // The lookup must be the exact inverse of the view: the row at position p is found at p.
      FUZZ_CHECK(ds_view_find(table_, expected[p], &position) == DS_OK && position == p, where + "view_find");
    }
    // Marks rows by number, so that each stored row left out of the view can be shown to be
    // refused by the lookup.
    std::vector<bool> in_view(model_.row_count(), false);
    for (ds_row r : expected) in_view[r] = true;
    for (ds_row r = 0; r < model_.row_count(); ++r) {
      size_t position;
      if (!in_view[r])
        FUZZ_CHECK(ds_view_find(table_, r, &position) == DS_EROW, where + "view_find of a row not in view");
    }
  }

  // Borrowed from the caller, so the provider must outlive the Run.
  FuzzedDataProvider& in_;
  ReferenceTable model_;
  ds_table* table_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Each input gets a fresh table and model, so a failure can be repeated from its input alone.
  Run run(in);
  run.Go();
  return 0;
}
