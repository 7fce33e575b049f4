// The table's states and cursor under every row command: each case runs a
// short script on a table of four rows A B C D and compares the cursor (state,
// RecNo, flags, the rows as shown with the current one marked) and the errors.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "Packets.h"
#include "Script.h"
#include "TableState.h"

namespace cadastro {
namespace {

using test::Cursor;
using test::NamesPacket;
using test::OpenTable;
using test::RunScript;

// In Announcements, expected holds what the data source link recorded instead.
struct Case {
  const char* script;
  const char* expected;  // Cursor(), then the errors
};

// Opens a new table for each case, so the changes of one script never reach the next.
void RunCases(const std::vector<uint8_t>& packet, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    OpenTable t(packet);
    std::string notes = RunScript(t.ds(), c.script);
    // RunScript ends each error with a blank; here it moves to the front, so "!E1 !E2 " is
    // appended as " !E1 !E2", and a run without errors adds nothing.
    EXPECT_EQ(Cursor(t.ds()) + (notes.empty() ? "" : " " + notes.substr(0, notes.size() - 1)),
              c.expected);
  }
}

// Bof and eof tell that a move ran against an end, not that the cursor is on the end row: MoveBy:3
// lands on row 4 without eof, MoveBy:9 stops there with it. First and Last set their flag
// themselves. RecNo clamps 99 to row 4 without eof, while MoveBy:0 and RecNo to the current row
// leave the flags alone.
TEST(RowCommands, MovesAndTheFlagsTheyLeave) {
  RunCases(NamesPacket("A B C D"), {
      {"", "browse 1/4 bof | [A] B C D"},
      {"Next", "browse 2/4 | A [B] C D"},
      {"Next Next Next", "browse 4/4 | A B C [D]"},  // landing on the last row
      {"Next Next Next Next", "browse 4/4 eof | A B C [D]"},
      {"Last", "browse 4/4 eof | A B C [D]"},
      {"Last Prior", "browse 3/4 | A B [C] D"},
      {"Last First", "browse 1/4 bof | [A] B C D"},
      {"Next Prior", "browse 1/4 | [A] B C D"},
      {"Next Prior Prior", "browse 1/4 bof | [A] B C D"},
      {"MoveBy:2", "browse 3/4 | A B [C] D"},
      {"MoveBy:3", "browse 4/4 | A B C [D]"},
      {"MoveBy:9", "browse 4/4 eof | A B C [D]"},
      {"Last MoveBy:-9", "browse 1/4 bof | [A] B C D"},
      {"Last MoveBy:-3", "browse 1/4 | [A] B C D"},
      {"Last MoveBy:0", "browse 4/4 eof | A B C [D]"},
      {"RecNo:3", "browse 3/4 | A B [C] D"},
      {"Last RecNo:2", "browse 2/4 | A [B] C D"},
      {"Last RecNo:4", "browse 4/4 eof | A B C [D]"},  // already current: nothing
      {"RecNo:99", "browse 4/4 | A B C [D]"},
  });
}

// A new row has RecNo -1 and is not counted until posted. Insert shows it before the current row,
// but Post stores it last: X inserted before B ends as row 5 of 5. A second Insert drops an
// untouched row and posts one with a value, while an explicit Post stores even the untouched one.
TEST(RowCommands, StartingAndEndingAChange) {
  RunCases(NamesPacket("A B C D"), {
      {"Next Insert", "insert -1/4 | A [_*] B C D"},
      {"Insert", "insert -1/4 bof | [_*] A B C D"},
      {"Next Insert Cancel", "browse 2/4 | A [B] C D"},
      {"Next Append", "insert -1/4 eof | A B C D [_*]"},
      {"Next Append Cancel", "browse 2/4 | A [B] C D"},
      {"Next Insert Insert", "insert -1/4 | A [_*] B C D"},
      {"Next Insert Set:Nome=X Insert", "insert -1/5 | A B C D [_*] X"},
      {"Next Edit", "edit 2/4 | A [B*] C D"},
      {"Next Edit Set:Nome=Z", "edit 2/4 | A [Z*] C D"},
      {"Next Edit Edit", "edit 2/4 | A [B*] C D"},
      {"Next Edit Set:Nome=Z Post", "browse 2/4 | A [Z] C D"},
      {"Next Edit Post", "browse 2/4 | A [B] C D"},
      {"Next Edit Set:Nome=Z Cancel", "browse 2/4 | A [B] C D"},
      {"Next Insert Set:Nome=X Post", "browse 5/5 | A B C D [X]"},
      {"Next Insert Post", "browse 5/5 | A B C D [_]"},
      {"Next Insert Set:Nome=X Cancel", "browse 2/4 | A [B] C D"},
      {"Next Append Set:Nome=X Post", "browse 5/5 | A B C D [X]"},
      {"Next Insert Edit", "insert -1/4 | A [_*] B C D"},
  });
}

// The move counts from where the cursor stands once the change is settled. In "Next Insert Next"
// the cursor is back on B after the drop, so Next reaches C as row 3. A new row with a value is
// posted instead, and the count becomes 5.
TEST(RowCommands, EveryMoveFinishesAPendingChangeFirst) {
  RunCases(NamesPacket("A B C D"), {
      {"Next Edit Next", "browse 3/4 | A B [C] D"},
      {"Next Edit Set:Nome=Z Next", "browse 3/4 | A Z [C] D"},
      {"Next Edit Set:Nome=Z Prior", "browse 1/4 | [A] Z C D"},
      {"Next Insert Next", "browse 3/4 | A B [C] D"},  // the untouched row is dropped
      {"Next Insert Prior", "browse 1/4 | [A] B C D"},
      {"Next Insert Set:Nome=X First", "browse 1/5 bof | [A] B C D X"},
      {"Next Edit Set:Nome=Z Last", "browse 4/4 eof | A Z C [D]"},
      {"Next Edit Set:Nome=Z RecNo:4", "browse 4/4 | A Z C [D]"},
      {"Next Edit Set:Nome=Z Insert", "insert -1/4 | A [_*] Z C D"},
      {"Next Edit Set:Nome=Z Append", "insert -1/4 eof | A Z C D [_*]"},
      {"Next Edit Set:Nome=Z Check", "browse 2/4 | A [Z] C D"},
      {"Next Insert Check", "browse 2/4 | A [B] C D"},
      {"Next Edit Set:Nome=Z Refresh",
       "browse 2/4 | A [Z] C D !ClientDataSet1: Must apply updates before refreshing data"},
  });
}

// The cursor goes to the row after the deleted one, or to the one before it when the last row
// goes. Deleting a row still being inserted only drops it. With no rows left, a further Delete is
// an error, but Edit starts a new row.
TEST(RowCommands, DeletingRows) {
  RunCases(NamesPacket("A B C D"), {
      {"Next Delete", "browse 2/3 | A [C] D"},
      {"Last Delete", "browse 3/3 | A B [C]"},
      {"Next Edit Set:Nome=Z Delete", "browse 2/3 | A [C] D"},
      {"Next Insert Delete", "browse 2/4 | A [B] C D"},
      {"Next Insert Set:Nome=X Delete", "browse 2/4 | A [B] C D"},
      {"Delete Delete Delete Delete", "browse -1/0 bof eof |"},
      {"Delete Delete Delete Delete Delete",
       "browse -1/0 bof eof | !ClientDataSet1: Cannot perform this operation on an empty dataset"},
      {"Delete Delete Delete Delete Next", "browse -1/0 bof eof |"},
      {"Delete Delete Delete Delete Edit", "insert -1/0 bof eof | [_*]"},
      {"Delete Delete Delete Delete Append", "insert -1/0 eof | [_*]"},
      {"Delete Delete Delete Delete Insert Set:Nome=X Post", "browse 1/1 | [X]"},
  });
}

// NamesPacket inserts its rows through the engine, so they stand in the change log and Refresh
// refuses. The eof that Last set is gone afterwards.
TEST(RowCommands, RefreshAlwaysFailsAfterShowingTheRowsAgain) {
  RunCases(NamesPacket("A B C D"), {
      {"Last Refresh", "browse 4/4 | A B C [D] !ClientDataSet1: Must apply updates before refreshing data"},
  });
  // A table without any logged change has nothing to apply.
  RunCases(test::PacketOf({}), {
      {"Refresh", "browse -1/0 bof eof | !ClientDataSet1: Missing data provider or data packet"},
  });
}

// The unknown field is reported before the wrong state, because RunWord looks the field up first
// and then sets the value. Cancel, unlike Post, is accepted with nothing pending.
TEST(RowCommands, ValuesCanBeSetOnlyWhileARowIsBeingChanged) {
  RunCases(NamesPacket("A B C D"), {
      {"Set:Nome=Q", "browse 1/4 bof | [A] B C D !ClientDataSet1: Dataset not in edit or insert mode"},
      {"Post", "browse 1/4 bof | [A] B C D !ClientDataSet1: Dataset not in edit or insert mode"},
      {"Cancel", "browse 1/4 bof | [A] B C D"},
      {"Set:Cidade=Q", "browse 1/4 bof | [A] B C D !ClientDataSet1: Dataset not in edit or insert mode"},
      {"Set:Telefone=1", "browse 1/4 bof | [A] B C D !ClientDataSet1: Field 'Telefone' not found"},
  });
}

TEST(RowCommands, DataThatForbidsChangesRefusesThem) {
  using test::WithParam;
  const std::vector<uint8_t> data = NamesPacket("A B");
  RunCases(WithParam(data, "DISABLE_EDITS"), {
      {"Edit", "browse 1/2 bof | [A] B !ClientDataSet1: Modifications are not allowed"},
      {"Insert Set:Nome=X Post", "browse 3/3 | A B [X]"},
  });
  // Edit on an emptied table starts an insert, so after both rows are deleted it is
  // DISABLE_INSERTS that refuses it.
  RunCases(WithParam(data, "DISABLE_INSERTS"), {
      {"Insert", "browse 1/2 bof | [A] B !ClientDataSet1: Inserts are not allowed"},
      {"Append", "browse 1/2 bof | [A] B !ClientDataSet1: Inserts are not allowed"},
      {"Delete Delete Edit", "browse -1/0 bof eof | !ClientDataSet1: Inserts are not allowed"},
      {"Edit Set:Nome=Z Post", "browse 1/2 | [Z] B"},
  });
  RunCases(WithParam(data, "DISABLE_DELETES"), {
      {"Delete", "browse 1/2 bof | [A] B !ClientDataSet1: Deletes are not allowed"},
      {"Insert Delete", "browse 1/2 | [A] B"},  // dropping a new row is no deletion
  });
}

TEST(RowCommands, ClosedTableRefusesCommands) {
  TClientDataSet ds(nullptr);
  // The expected errors begin with this name.
  ds.SetName("ClientDataSet1");
  // The raw result is compared here, so the blank after the last error stays.
  EXPECT_EQ(RunScript(ds, "First Insert Post"),
            "!ClientDataSet1: Cannot perform this operation on a closed dataset "
            "!ClientDataSet1: Cannot perform this operation on a closed dataset "
            "!ClientDataSet1: Cannot perform this operation on a closed dataset ");
  EXPECT_EQ(test::Cursor(ds), "inactive -1/0 bof eof |");
}

// What the table announces to its data sources for each command.
TEST(RowCommands, Announcements) {
  // Scrolled carries the rows really moved: MoveBy:9 from row 1 of 4 gives 3, and First on row 1
  // still announces 0. Update comes only when a change is posted, so Edit Cancel lacks it and Edit
  // Next has it before the scroll.
  const Case cases[] = {
      {"Next", "scrolled:1"},
      {"Last", "scrolled:3"},
      {"Last First", "scrolled:3 scrolled:-3"},
      {"First", "scrolled:0"},
      {"Last Next", "scrolled:3 scrolled:0"},
      {"MoveBy:9", "scrolled:3"},
      {"RecNo:3", "changed:Centered"},
      {"Insert", "editing changed:Inserted"},
      {"Append", "editing changed:Appended"},
      {"Edit", "editing"},
      {"Edit Set:Nome=Z", "editing record:Nome"},
      {"Edit Set:Nome=Z Post", "editing record:Nome update editing changed:Reread"},
      {"Edit Cancel", "editing editing changed:Reread"},
      {"Edit Next", "editing update editing changed:Reread scrolled:1"},
      {"Insert Delete", "editing changed:Inserted editing changed:Reread"},
      {"Delete", "changed:Reread"},
      {"Edit Delete", "editing editing changed:Reread"},
      {"Refresh", "changed:Reread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    OpenTable t(NamesPacket("A B C D"));
    // Errors are ignored here: Refresh still fails, and only its announcement is compared.
    RunScript(t.ds(), c.script);
    EXPECT_EQ(t.link->Take(), c.expected);
  }
}

TEST(RowCommands, AFailedPostLeavesTheRowBeingChangedAndTheMoveUndone) {
  OpenTable t(NamesPacket("A B C D"));
  bool fail = true;
  // Captured by reference, so clearing fail later lets the same table post.
  t.link->onUpdateData = [&] {
    if (fail) throw EDatabaseError("typed text refused");
  };
  // The first three words succeed; the other six each try to post the pending change, which gives
  // six errors.
  EXPECT_EQ(RunScript(t.ds(), "Next Edit Set:Nome=Z Next Last Insert Append RecNo:4 Refresh"),
            "!typed text refused !typed text refused !typed text refused !typed text refused "
            "!typed text refused !typed text refused ");
  EXPECT_EQ(Cursor(t.ds()), "edit 2/4 | A [Z*] C D");
  fail = false;
  EXPECT_EQ(RunScript(t.ds(), "Next"), "");
  EXPECT_EQ(Cursor(t.ds()), "browse 3/4 | A Z [C] D");
}

}  // namespace
}  // namespace cadastro

namespace cadastro {
namespace {

// While the window definition is read, Active only records the wish; the
// table opens when its loading is completed.
TEST(Lifecycle, ActiveWhileLoadingOpensAtLoaded) {
  TClientDataSet ds(nullptr);
  // Loading has to begin before SetActive for the opening to be put off; Loaded ends it.
  ds.BeginLoading();
  ds.SetData(test::NamesPacket("A B"));
  ds.SetActive(true);
  EXPECT_FALSE(ds.Active());
  ds.Loaded();
  EXPECT_FALSE(ds.IsLoading());
  EXPECT_EQ(Cursor(ds), "browse 1/2 bof | [A] B");
  ds.SetActive(false);
  EXPECT_EQ(Cursor(ds), "inactive -1/0 bof eof |");
  EXPECT_EQ(ds.Data(), test::NamesPacket("A B"));  // closed: the initial packet
}

}  // namespace
}  // namespace cadastro
