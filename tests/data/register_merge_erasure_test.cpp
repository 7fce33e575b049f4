// The merge of a session with an erasure on either side: the register on
// disk erased while this session was open, or this session the one that
// erased while another saved. The erased client must stay erased (its texts
// in no byte of the merged register), the other side's changes must all be
// there, and a client that is not erased must not pass for one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Packets.h"
#include "RegisterMerge.h"

namespace cadastro {
namespace {

const EngineApi& Api() { return EngineLibrary::Load(); }

// The caller owns the table: the deleter returns it to the engine. A failed load is only recorded
// as a test failure, and the table is returned anyway.
OwnedTable Load(const std::vector<uint8_t>& bytes) {
  OwnedTable t(Api().ds_create(), TableDeleter{&Api()});
  EXPECT_EQ(Api().ds_load(t.get(), bytes.data(), bytes.size()), DS_OK);
  return t;
}

// The XML form, where the erased texts would show as they are.
std::vector<uint8_t> Render(ds_table* t) { return test::RenderTable(t, DS_FORM_XML); }

// Inserts when `replacing` is `kNew`, otherwise stores a new version of that row, and returns the
// number of the row added. The count passed is fixed at 3, so `texts` must hold three entries; the
// values only borrow them for the call.
ds_row Store(ds_table* t, ds_row replacing, const std::vector<std::string>& texts) {
  std::vector<ds_value> values;
  for (const std::string& text : texts) values.push_back({text.data(), text.size(), 0});
  ds_row row = 0;
  const int rc = replacing == ~ds_row{0} ? Api().ds_insert(t, values.data(), 3, &row)
                                         : Api().ds_modify(t, replacing, values.data(), 3, &row);
  EXPECT_EQ(rc, DS_OK);
  return row;
}
constexpr ds_row kNew = ~ds_row{0};

// Rows 0 "Ana" (replaced by 2), 1 "Bia", 2 "Ana" moved to another street.
std::vector<uint8_t> Base() {
  OwnedTable t(Api().ds_create(), TableDeleter{&Api()});
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    EXPECT_EQ(Api().ds_define_column(t.get(), name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED), DS_OK);
  const ds_row ana = Store(t.get(), kNew, {"Ana Sigilosa", "Rua Secreta 1", "Xiririca"});
  Store(t.get(), kNew, {"Bia", "Rua B", "Belém"});
  // The modification adds row 2 and leaves row 0 in place with "Rua Secreta 1", so Ana's texts now
  // stand in two rows. The log reads +0 +1 ~0>2.
  Store(t.get(), ana, {"Ana Sigilosa", "Rua Secreta 2", "Xiririca"});
  return Render(t.get());
}

using Script = std::function<void(ds_table*)>;

// Ana's every version erased, as cadastro-tool erase does it.
void EraseAna(ds_table* t) {
  // Row 2 is the version still visible, so it is the one deleted; row 0 was already replaced. Both
  // are then blanked, because each holds texts of hers. Blanking adds no log entry: only -2
  // appears in the expected logs.
  EXPECT_EQ(Api().ds_delete(t, 2), DS_OK);
  for (ds_row row : {0u, 2u}) EXPECT_EQ(Api().ds_blank_row(t, row), DS_OK);
}
// The row numbers in these scripts are those of `Base()`, so each must run on a table freshly
// loaded from it. The first change stored there becomes row 3.
void ChangeBia(ds_table* t) { Store(t, 1, {"Bia", "Rua Nova", "Belém"}); }
void MoveAna(ds_table* t) { Store(t, 2, {"Ana Sigilosa", "Rua Terceira", "Xiririca"}); }
void DeleteAna(ds_table* t) { EXPECT_EQ(Api().ds_delete(t, 2), DS_OK); }

std::string Cell(const ds_table* t, ds_row row, int c) {
  ds_value v{};
  EXPECT_EQ(Api().ds_get_value(t, row, c, &v), DS_OK);
  return v.is_null ? "null" : std::string(v.text, v.length);
}

// "0 D null|null|null; ... log +0 +1 ~0>2 -2"
std::string State(const ds_table* t) {
  // Walks every stored row, hidden ones included, not just the view. The status is printed as a
  // plain decimal number, and only the first two columns are shown, so a difference in the city
  // does not appear here.
  std::string out;
  for (ds_row row = 0; row < Api().ds_row_count(t); ++row) {
    unsigned status = 0;
    Api().ds_row_status(t, row, &status);
    out += std::to_string(row) + " " + std::to_string(status) + " " + Cell(t, row, 0) + "|" + Cell(t, row, 1) + "; ";
  }
  out += "log";
  for (size_t i = 0; i < Api().ds_log_count(t); ++i) {
    ds_log_entry e{};
    Api().ds_get_log(t, i, &e);
    out += e.kind == DS_LOG_INSERT   ? " +" + std::to_string(e.row)
           : e.kind == DS_LOG_MODIFY ? " ~" + std::to_string(e.replaced) + ">" + std::to_string(e.row)
                                     : " -" + std::to_string(e.row);
  }
  return out;
}

TEST(RegisterMergeErasure, AnErasureOnEitherSideStaysAndEveryOtherChangeIsKept) {
  struct Case {
    const char* what;
    Script disk, session;
    std::string merged;
    std::vector<std::string> absent;  // texts in no byte of the merged register
  } cases[] = {
      {"erased on disk, another client changed here", EraseAna, ChangeBia,
       "0 9 null|null; 1 9 Bia|Rua B; 2 7 null|null; 3 3 Bia|Rua Nova; log +0 +1 ~0>2 -2 ~1>3",
       {"Sigilosa", "Secreta"}},
      {"erased on disk, the client changed here: the change comes back as a new client", EraseAna, MoveAna,
       "0 9 null|null; 1 1 Bia|Rua B; 2 7 null|null; 3 1 Ana Sigilosa|Rua Terceira; log +0 +1 ~0>2 -2 +3",
       {"Secreta"}},
      {"erased on disk, deleted here", EraseAna, DeleteAna,
       "0 9 null|null; 1 1 Bia|Rua B; 2 7 null|null; log +0 +1 ~0>2 -2", {"Sigilosa", "Secreta"}},
      {"erased here, another client changed on disk", ChangeBia, EraseAna,
       "0 9 null|null; 1 9 Bia|Rua B; 2 7 null|null; 3 3 Bia|Rua Nova; log +0 +1 ~0>2 ~1>3 -2",
       {"Sigilosa", "Secreta"}},
      {"erased here, the client moved on disk: the disk's version is erased too", MoveAna, EraseAna,
       "0 9 null|null; 1 1 Bia|Rua B; 2 11 null|null; 3 7 null|null; log +0 +1 ~0>2 ~2>3 -3",
       {"Sigilosa", "Secreta", "Terceira"}},
  };
  const std::vector<uint8_t> base = Base();
  for (const Case& c : cases) {
    OwnedTable disk = Load(base), session = Load(base);
    // Must be taken before the scripts run: it records the register as read, against which the
    // session's own changes are told apart.
    const RegisterBase read = BaseOf(Api(), session.get());
    c.disk(disk.get());
    c.session(session.get());
    const std::vector<uint8_t> diskBytes = Render(disk.get());
    MergedRegister merged = MergeRegister(Api(), session.get(), read, diskBytes.data(), diskBytes.size());
    ASSERT_TRUE(merged.table) << c.what << ": " << merged.status.Reason();
    // The log shows the disk's changes first and the session's replayed after them: with Bia
    // changed on disk and Ana erased here, ~1>3 comes before -2.
    EXPECT_EQ(State(merged.table.get()), c.merged) << c.what;
    const std::vector<uint8_t> bytes = Render(merged.table.get());
    const std::string text(bytes.begin(), bytes.end());
    // Searching the whole rendering also covers the city column and hidden rows that `State` could
    // miss. "Sigilosa" is not listed where the session moved the erased client, since that change
    // stores her name again in row 3.
    for (const std::string& erased : c.absent) EXPECT_EQ(text.find(erased), std::string::npos) << c.what << ": " << erased;
  }
}

TEST(RegisterMergeErasure, OtherTextsInAHiddenRowAreNoErasure) {
  // The disk's Ana has her first version rewritten, not blanked: another
  // register, saved beside.
  OwnedTable other(Api().ds_create(), TableDeleter{&Api()});
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    Api().ds_define_column(other.get(), name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED);
  // The two empty texts are stored as empty strings, not nulls, whereas a blanked row reads as
  // null. The log and rows 1 and 2 match `Base()`, so row 0 alone makes the registers differ.
  const ds_row ana = Store(other.get(), kNew, {"Ana Outra", "", ""});
  Store(other.get(), kNew, {"Bia", "Rua B", "Belém"});
  Store(other.get(), ana, {"Ana Sigilosa", "Rua Secreta 2", "Xiririca"});
  const std::vector<uint8_t> diskBytes = Render(other.get());
  OwnedTable session = Load(Base());
  const RegisterBase read = BaseOf(Api(), session.get());
  ChangeBia(session.get());
  MergedRegister merged = MergeRegister(Api(), session.get(), read, diskBytes.data(), diskBytes.size());
  EXPECT_FALSE(merged.table);
  // The reason counts rows from one, so "row 1" is the engine's row 0.
  EXPECT_EQ(merged.status.Reason(), "row 1 differs from the one read");
}

}  // namespace
}  // namespace cadastro
