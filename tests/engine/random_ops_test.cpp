// Random sequences of changes, filters and orderings run against the table
// and against a plain model (a vector of rows, a loop to filter, a stable
// sort with the collator to order), comparing views, statuses and logs after
// every step.
#include <unicode/ucol.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Fold.h"
#include "Table.h"
#include "TableFixture.h"
#include "Text.h"

namespace ds {
namespace {

using testing::Outcome;
using testing::Row;
using testing::Values;

// Like comparison on code points, by recursion: slow and obviously right.
bool NaiveLike(const std::u32string& p, size_t i, const std::u32string& t, size_t j) {
  // With the pattern used up, the match holds only if the text is used up too, so "an" does not
  // match "ana".
  if (i == p.size()) return j == t.size();
  if (p[i] == U'%') {
    // Tries each possible length for the wildcard, from nothing up to the whole rest of the text.
    // The bound includes t.size(), without which "ana%" would not match "ana".
    for (size_t k = j; k <= t.size(); ++k)
      if (NaiveLike(p, i + 1, t, k)) return true;
    return false;
  }
  // Must come after the case of '%', which can still match when no text is left; '_' and plain
  // characters can't.
  if (j == t.size()) return false;
  return (p[i] == U'_' || p[i] == t[j]) && NaiveLike(p, i + 1, t, j + 1);
}

// Turns UTF-8 into code points so that '_' stands for one character and not one byte. The input
// must be valid UTF-8, as the following bytes are read without a check.
std::u32string Utf32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the first byte. For á, the bytes C3 A1, n is 2 and the
    // mask 0x1F gives 3; the loop then makes (3 << 6) | 0x21, which is U+00E1.
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

// Rows are appended and never erased, so a row's number is its index for good. Changes set status
// bits and add log entries, and the view is worked out anew on each call, with nothing cached that
// could go stale.
class Model {
 public:
  struct StoredRow {
    Row values;
    unsigned status;
    // Where the row stands when no order is set. A modified version inherits it, so it takes the
    // spot of the row it replaces.
    uint32_t place;
  };

  Model() {
    UErrorCode st = U_ZERO_ERROR;
    collator_ = ucol_open("", &st);
  }
  ~Model() { ucol_close(collator_); }

  // Takes the values as they are and writes no log, so the caller must have normalised them
  // already.
  void load(const std::vector<Row>& rows) {
    for (const Row& r : rows) rows_.push_back({r, 0, static_cast<uint32_t>(rows_.size())});
  }
  Row normalised(const Row& r) const {
    Row out = r;
    for (auto& v : out)
      if (v) v = NormaliseText(*v, 20);
    return out;
  }
  ds_row insert(const Row& r) {
    rows_.push_back({normalised(r), DS_ROW_INSERTED, static_cast<uint32_t>(rows_.size())});
    // An insert has no earlier version, so its entry names the new row twice, as a delete does
    // with its own row.
    log_.push_back({DS_LOG_INSERT, last(), last()});
    return last();
  }
  ds_row modify(ds_row row, const Row& r) {
    // The new version stays marked as inserted if the old one was. With rows 0, 1 and 2, modifying
    // row 1 appends row 3 with place 1, and the view without an order reads 0, 3, 2.
    rows_.push_back({normalised(r), DS_ROW_MODIFIED | (rows_[row].status & DS_ROW_INSERTED), rows_[row].place});
    rows_[row].status |= DS_ROW_REPLACED;
    log_.push_back({DS_LOG_MODIFY, last(), row});
    return last();
  }
  void remove(ds_row row) {
    rows_[row].status |= DS_ROW_DELETED;
    log_.push_back({DS_LOG_DELETE, row, row});
  }
  void set_filter(int column, bool ci, const std::string& pattern) {
    filter_on_ = true;
    filter_column_ = column;
    filter_ci_ = ci;
    filter_pattern_ = pattern;
  }
  void drop_filter() { filter_on_ = false; }
  void set_order(std::vector<int> columns) { order_ = std::move(columns); }

  bool visible(ds_row r) const { return (rows_[r].status & (DS_ROW_DELETED | DS_ROW_REPLACED)) == 0; }
  bool passes(ds_row r) const {
    if (!filter_on_) return true;
    // The pattern is cut to 255 code points before any folding, so folding that lengthens it does
    // not change where the cut falls.
    const auto& v = rows_[r].values[static_cast<size_t>(filter_column_)];
    // A null value is taken as the empty text.
    std::string text = v ? *v : std::string(), pattern = std::string(FirstCodePoints(filter_pattern_, 255));
    if (filter_ci_) {
      std::string folded;
      FoldTextWithIcu(text, folded);
      text.swap(folded);
      FoldTextWithIcu(pattern, folded);
      pattern.swap(folded);
    }
    return NaiveLike(Utf32(pattern), 0, Utf32(text), 0);
  }

  std::vector<ds_row> view() const {
    std::vector<ds_row> rows;
    for (ds_row r = 0; r < rows_.size(); ++r)
      if (visible(r) && passes(r)) rows.push_back(r);
    // Sorting by place first settles the ties: the second sort is stable, so rows equal in all the
    // order columns stay in this sequence.
    std::stable_sort(rows.begin(), rows.end(), [&](ds_row a, ds_row b) { return rows_[a].place < rows_[b].place; });
    std::stable_sort(rows.begin(), rows.end(), [&](ds_row a, ds_row b) {
      for (int c : order_) {
        const auto& va = rows_[a].values[static_cast<size_t>(c)];
        const auto& vb = rows_[b].values[static_cast<size_t>(c)];
        // Nulls come before any text. Two nulls count as equal and leave the decision to the next
        // column.
        if (!va || !vb) {
          if (!va && !vb) continue;
          return !va;
        }
        UErrorCode st = U_ZERO_ERROR;
        const UCollationResult r = ucol_strcollUTF8(collator_, va->data(), static_cast<int32_t>(va->size()),
                                                    vb->data(), static_cast<int32_t>(vb->size()), &st);
        if (r != UCOL_EQUAL) return r == UCOL_LESS;
      }
      return false;
    });
    return rows;
  }

  const std::vector<StoredRow>& rows() const { return rows_; }
  const std::vector<LogEntry>& log() const { return log_; }

 private:
  ds_row last() const { return static_cast<ds_row>(rows_.size() - 1); }

  UCollator* collator_;
  std::vector<StoredRow> rows_;
  std::vector<LogEntry> log_;
  bool filter_on_ = false;
  int filter_column_ = 0;
  bool filter_ci_ = false;
  std::string filter_pattern_;
  std::vector<int> order_;
};

// All choices come from one generator, so a failing run can be repeated from its seed. Adding,
// removing or reordering a draw changes everything that follows it.
class RandomOps {
 public:
  explicit RandomOps(unsigned seed) : rng_(seed) {}

  std::string word() {
    static const char* const kWords[] = {"ana", "Ana", "ÁNA", "anã", "bruno", "Bruno", "beto", "b", "", "á",
                                         "Ab", "ab ", "Zé", "zé", "ze", "Ângela", "angela", "João", "joao",
                                         "Conceição", "a_b", "100%", "d'Ávila", "  "};
    return kWords[pick(std::size(kWords))];
  }
  std::optional<std::string> value() {
    // About one value in ten is null; of the others, half get a second word, which makes many rows
    // share their beginning.
    if (pick(10) == 0) return std::nullopt;
    std::string v = word();
    if (pick(2)) v += " " + word();
    return v;
  }
  Row row(int columns) {
    Row r;
    for (int c = 0; c < columns; ++c) r.push_back(value());
    return r;
  }
  std::string piece() {
    static const char* const kPieces[] = {"a", "A", "á", "b", "é", "z", "%", "_", " ", "n", "ã", "'"};
    return kPieces[pick(std::size(kPieces))];
  }
  std::string pattern() {
    std::string p;
    const size_t n = pick(5);
    for (size_t i = 0; i < n; ++i) p += piece();
    if (pick(3)) p += "%";
    return p;
  }
  // The distribution includes both ends, hence n - 1. n must be at least 1, because zero would
  // wrap round to the largest size_t.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

// Writes a text literal for a filter expression, doubling quotes inside it: d'Á becomes 'd''Á'.
std::string Quote(const std::string& p) {
  std::string out = "'";
  for (char c : p) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

void ExpectSame(const Table& t, const Model& m, const std::string& step) {
  const std::vector<ds_row> want = m.view();
  std::vector<ds_row> got;
  for (size_t i = 0; i < t.view_count(); ++i) got.push_back(t.view_row(i));
  ASSERT_EQ(got, want) << "view after " << step;
  ASSERT_EQ(t.data().row_count(), m.rows().size()) << step;
  for (ds_row r = 0; r < m.rows().size(); ++r) ASSERT_EQ(t.data().status(r), m.rows()[r].status) << step;
  ASSERT_EQ(t.data().log.size(), m.log().size()) << step;
  for (size_t i = 0; i < m.log().size(); ++i) {
    const LogEntry &a = t.data().log[i], &b = m.log()[i];
    ASSERT_TRUE(a.kind == b.kind && a.row == b.row && a.replaced == b.replaced) << "log entry " << i << " after " << step;
  }
  // Looking a row up must be the exact inverse of listing the view, so each row is sought and must
  // give back its own position.
  for (size_t i = 0; i < want.size(); ++i) {
    size_t pos = 0;
    ASSERT_EQ(t.view_find(want[i], pos).code(), DS_OK) << step;
    ASSERT_EQ(pos, i) << step;
  }
  // The remaining rows, whether deleted, replaced or filtered out, must be reported as not in the
  // view.
  std::vector<bool> in_view(m.rows().size());
  for (ds_row r : want) in_view[r] = true;
  for (ds_row r = 0; r < m.rows().size(); ++r)
    if (!in_view[r]) {
      size_t pos = 0;
      ASSERT_EQ(t.view_find(r, pos).code(), DS_EROW) << "row " << r << " after " << step;
    }
}

void RunSequence(unsigned seed, size_t initial_rows, int steps, int check_every) {
  const std::vector<std::string> names = {"Nome", "Emdereco", "Cidade"};
  RandomOps gen(seed);
  std::vector<Row> initial;
  for (size_t i = 0; i < initial_rows; ++i) {
    Row r = gen.row(3);
    // Both sides start from normalised values, since the model's load does not do it. Later
    // changes are given raw to both, which tests the table's own normalising.
    for (auto& v : r)
      if (v) v = NormaliseText(*v, 20);
    initial.push_back(r);
  }
  Table t;
  t.adopt(testing::MakeData(names, initial));
  Model m;
  m.load(initial);

  // The last filter, so that the next one can extend it as typing does.
  int typed_column = 0;
  bool typed_ci = true;
  std::string typed;
  for (int step = 0; step < steps; ++step) {
    std::string what;
    std::vector<ds_row> visible;
    // The filter is ignored here, so rows that it currently hides are modified and deleted as
    // well.
    for (ds_row r = 0; r < m.rows().size(); ++r)
      if (m.visible(r)) visible.push_back(r);
    // The doubled cases set the odds: inserts, modifications and filters each get two chances in
    // eight, deletes and orderings one.
    switch (gen.pick(8)) {
      case 0:
      case 1: {
        const Row r = gen.row(3);
        auto v = Values(r);
        ds_row got = 0;
        ASSERT_EQ(t.insert(v.data(), 3, got).code(), DS_OK);
        ASSERT_EQ(got, m.insert(r));
        what = "insert";
        break;
      }
      case 2:
      case 3: {
        // Without this, an empty table would ask pick for a choice among zero rows.
        if (visible.empty()) continue;
        const ds_row row = visible[gen.pick(visible.size())];
        const Row r = gen.row(3);
        auto v = Values(r);
        ds_row got = 0;
        ASSERT_EQ(t.modify(row, v.data(), 3, got).code(), DS_OK);
        ASSERT_EQ(got, m.modify(row, r));
        what = "modify " + std::to_string(row);
        break;
      }
      case 4: {
        if (visible.empty()) continue;
        const ds_row row = visible[gen.pick(visible.size())];
        ASSERT_EQ(t.remove(row).code(), DS_OK);
        m.remove(row);
        what = "delete " + std::to_string(row);
        break;
      }
      case 5:
      case 6: {
        // Half of the filters keep the column and case setting and add one piece, as a user typing
        // does: "a%" may be followed by "ab%". The closing '%' is not kept in typed, so it doesn't
        // end up in the middle.
        const bool extend = gen.pick(2) == 0;
        const int column = extend ? typed_column : static_cast<int>(gen.pick(3));
        const bool ci = extend ? typed_ci : gen.pick(4) != 0;
        if (!extend) typed = gen.pattern();
        typed += gen.piece();
        typed_column = column;
        typed_ci = ci;
        const std::string pattern = gen.pick(4) ? typed + "%" : typed;
        what = names[static_cast<size_t>(column)] + " like" + Quote(pattern);
        ASSERT_EQ(Outcome(t.set_filter(what.c_str(), ci ? DS_FILTER_CASE_INSENSITIVE : 0)), "ok");
        m.set_filter(column, ci, pattern);
        if (ci) what += " (case ignored)";
        break;
      }
      case 7: {
        if (gen.pick(4) == 0) {
          ASSERT_EQ(t.set_filter(nullptr, 0).code(), DS_OK);
          m.drop_filter();
          what = "no filter";
          break;
        }
        std::vector<int> columns;
        std::string list;
        // Zero to two columns, so an empty list, which clears the order, is tried too. The same
        // column may come up twice.
        const size_t n = gen.pick(3);
        for (size_t i = 0; i < n; ++i) {
          columns.push_back(static_cast<int>(gen.pick(3)));
          list += (i ? ";" : "") + names[static_cast<size_t>(columns.back())];
        }
        ASSERT_EQ(Outcome(t.set_order(list.c_str())), "ok");
        m.set_order(columns);
        what = "order by '" + list + "'";
        break;
      }
    }
    // The last step is included whatever the interval, so that the changes since the previous
    // check are compared too.
    if (step % check_every == 0 || step == steps - 1)
      ExpectSame(t, m, "step " + std::to_string(step) + " (" + what + "), seed " + std::to_string(seed));
    // A fatal failure inside ExpectSame leaves that function alone, so the loop has to look for it
    // and stop.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RandomOpsTest, SmallTablesAgreeWithTheModel) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    RunSequence(seed, 20, 300, 1);
    if (HasFatalFailure()) return;
  }
}

// Big enough for the bulk work and the first sort to run on several threads,
// and for many rows to share the first bytes of their keys.
TEST(RandomOpsTest, LargeTableAgreesWithTheModel) { RunSequence(99, 70000, 24, 6); }

}  // namespace
}  // namespace ds
