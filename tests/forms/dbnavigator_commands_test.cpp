// The navigator's buttons run the row commands; the change log must hold
// exactly what each sequence leaves, and nothing else.
#include <gtest/gtest.h>

#include <ostream>

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include "DataLink.h"
#include "Field.h"
#include "NavigatorFixture.h"
#include "NavigatorModal.h"

namespace cadastro {
namespace {

using test::AnswerNextModal;
using test::ClientRow;
using test::ModalAnswer;
using test::NavigatorTest;

// Clicks the navigator's buttons over a small table and compares the rows, the table state and the
// logged changes with exact text. Rows() puts the current row in brackets, and an empty pair is a
// new row. In NewChanges(), "+" marks an insert, "-" a delete and "~old>new" a modification, with
// fields split by "|". Buttons that open a box need AnswerNextModal() called before the click, and
// the object it returns tells afterwards what was shown.
const std::vector<ClientRow> kThree = {{"Ana", "Rua A 1", "Lisboa"},
                                       {"Bruno", "Rua B 2", "Porto"},
                                       {"Carla", "Rua C 3", "Braga"}};

TEST_F(NavigatorTest, InsertThenPostStoresARowOfNulls) {
  Open(kThree);
  Click(nbNext);
  Click(nbInsert);
  // The new row goes in before the current one, so the move to Bruno first puts it between Ana and
  // Bruno.
  EXPECT_EQ("Ana [] Bruno Carla", Rows());
  Click(nbPost);
  EXPECT_EQ(TDataSetState::dsBrowse, Table().State());
  EXPECT_EQ("+<null>|<null>|<null>", NewChanges());
  EXPECT_EQ(4, Table().RecordCount());
}

TEST_F(NavigatorTest, InsertThenCancelLeavesTheRowsAsBefore) {
  Open(kThree);
  Click(nbNext);
  Click(nbInsert);
  Click(nbCancel);
  // Cancelling returns to Bruno, the row that was current before the insert.
  EXPECT_EQ("Ana [Bruno] Carla", Rows());
  EXPECT_EQ("", NewChanges());
}

TEST_F(NavigatorTest, EditThenMoveLogsNothing) {
  Open(kThree);
  Click(nbEdit);
  // Moving away ends an edit that changed nothing without logging it, whereas an explicit Post
  // logs even an unchanged row, as the next test shows.
  Click(nbNext);
  EXPECT_EQ(TDataSetState::dsBrowse, Table().State());
  EXPECT_EQ("Ana [Bruno] Carla", Rows());
  EXPECT_EQ("", NewChanges());
}

TEST_F(NavigatorTest, EditThenPostHandsTheUnchangedRowOverAsAModification) {
  Open(kThree);
  Click(nbNext);
  Click(nbEdit);
  Click(nbPost);
  EXPECT_EQ("~Bruno|Rua B 2|Porto>Bruno|Rua B 2|Porto", NewChanges());
  EXPECT_EQ("Ana [Bruno] Carla", Rows());
}

// Stands in for the grid's cell editor: text typed but not yet taken over
// into the row, handed over when the table asks its links before a post.
class PendingTextLink : public TDataLink {
 public:
  std::string pending;

 protected:
  // Clearing the text after the handover keeps a second call from writing it again. With nothing
  // pending the field is left alone.
  void UpdateData() override {
    if (pending.empty()) return;
    DataSet()->FieldByName("Cidade")->SetAsString(pending);
    pending.clear();
  }
};

TEST_F(NavigatorTest, PostTakesOverTheTextPendingInAnEditor) {
  Open(kThree);
  PendingTextLink editor;
  editor.SetDataSource(&Source());
  // The link needs its data source before it can put the table into edit mode, and UpdateData()
  // can set the field only while the table is being edited.
  ASSERT_TRUE(editor.Edit());
  editor.pending = "Coimbra";
  Click(nbPost);
  EXPECT_EQ("~Ana|Rua A 1|Lisboa>Ana|Rua A 1|Coimbra", NewChanges());
  EXPECT_EQ(&FocusBox(), QApplication::focusWidget());
}

TEST_F(NavigatorTest, EditOnAnEmptyViewStartsANewRow) {
  Open(kThree);
  // No name starts with Zz, so the view is empty although the table still holds three rows.
  Table().SetFilter("Nome like'Zz%'");
  Table().SetFiltered(true);
  Click(nbEdit);
  EXPECT_EQ(TDataSetState::dsInsert, Table().State());
  EXPECT_EQ("[]", Rows());
}

struct DeleteCase {
  const char* name;
  ModalAnswer answer;
  int moves;  // Next presses before Delete
  const char* rows;
  const char* changes;
};
// GoogleTest finds this overload by the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class NavigatorDeleteTest : public NavigatorTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(NavigatorDeleteTest, AsksFirstAndDeletesOnlyOnOk) {
  const DeleteCase& c = GetParam();
  Open(kThree);
  for (int i = 0; i < c.moves; ++i) Click(nbNext);
  // The answer has to be arranged before the click, because the click itself opens the box.
  auto seen = AnswerNextModal(c.answer);
  Click(nbDelete);
  // The checks on the labels mean nothing if no box appeared, so the test stops here in that case.
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(QStringList{"Delete record?"}, seen->labels);
  EXPECT_EQ(c.rows, Rows());
  EXPECT_EQ(c.changes, NewChanges());
  EXPECT_EQ(TDataSetState::dsBrowse, Table().State());
}

// One move makes Bruno current, and deleting him makes the following row, Carla, current. The
// three ways of declining must leave the rows and the log untouched. The last argument turns each
// case name into part of the test name, so the names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, NavigatorDeleteTest,
    ::testing::Values(
        DeleteCase{"Ok", ModalAnswer::ClickOk, 1, "Ana [Carla]", "-Bruno|Rua B 2|Porto"},
        DeleteCase{"Enter", ModalAnswer::PressEnter, 0, "[Bruno] Carla", "-Ana|Rua A 1|Lisboa"},
        // The row before the deleted last row becomes current.
        DeleteCase{"LastRow", ModalAnswer::ClickOk, 2, "Ana [Bruno]", "-Carla|Rua C 3|Braga"},
        DeleteCase{"CancelButton", ModalAnswer::ClickCancel, 1, "Ana [Bruno] Carla", ""},
        DeleteCase{"Escape", ModalAnswer::PressEscape, 1, "Ana [Bruno] Carla", ""},
        DeleteCase{"Closed", ModalAnswer::Close, 1, "Ana [Bruno] Carla", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigatorTest, DeletingTheOnlyRowLeavesAnEmptyView) {
  Open({{"Ana", "Rua A 1", "Lisboa"}});
  auto seen = AnswerNextModal(ModalAnswer::ClickOk);
  Click(nbDelete);
  EXPECT_EQ("", Rows());
  // Edit stays enabled without rows because it then starts a new one.
  EXPECT_EQ("Insert Edit Refresh", Enabled());
  EXPECT_EQ("-Ana|Rua A 1|Lisboa", NewChanges());
}

// The question is asked for an unposted row too, but the row was never stored, so dropping it logs
// no insert and no delete.
TEST_F(NavigatorTest, DeleteInInsertDropsTheNewRowUnlogged) {
  Open(kThree);
  Click(nbNext);
  Click(nbInsert);
  auto seen = AnswerNextModal(ModalAnswer::ClickOk);
  Click(nbDelete);
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(TDataSetState::dsBrowse, Table().State());
  EXPECT_EQ("Ana [Bruno] Carla", Rows());
  EXPECT_EQ("", NewChanges());
}

TEST_F(NavigatorTest, DeleteDropsUnpostedChangesOfTheRow) {
  Open(kThree);
  Click(nbEdit);
  Table().FieldByName("Nome")->SetAsString("Anabela");
  auto seen = AnswerNextModal(ModalAnswer::ClickOk);
  Click(nbDelete);
  // The log holds the stored name, Ana, not the typed Anabela, and no modification comes before
  // the delete.
  EXPECT_EQ("-Ana|Rua A 1|Lisboa", NewChanges());
}

TEST_F(NavigatorTest, DeleteWithoutConfirmationAsksNothing) {
  Open(kThree);
  Nav().SetConfirmDelete(false);
  Click(nbDelete);
  EXPECT_EQ("[Bruno] Carla", Rows());
}

struct RefreshCase {
  const char* name;
  // When false, the three rows are opened and the log already holds entries that NewChanges() does
  // not list. That is why the PendingChanges case gets the "Must apply updates" message with no
  // new changes.
  bool empty;  // a table opened without rows, so with an empty change log
  bool editFirst;
  const char* message;
  const char* changes;
};
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class NavigatorRefreshTest : public NavigatorTest, public ::testing::WithParamInterface<RefreshCase> {};

// The table has no provider to re-read from: refresh always fails, after
// posting a changed row, and the window stays usable.
TEST_P(NavigatorRefreshTest, PostsAChangedRowThenReportsWhyItCannotRefresh) {
  const RefreshCase& c = GetParam();
  if (c.empty)
    OpenEmpty();
  else
    Open(kThree);
  if (c.editFirst) {
    // The row is left unposted on purpose, so that a logged modification can only come from the
    // refresh.
    Click(nbEdit);
    Table().FieldByName("Nome")->SetAsString("Anabela");
  }
  auto seen = AnswerNextModal(ModalAnswer::ClickOk);
  Click(nbRefresh);
  ASSERT_TRUE(seen->shown);
  // The error box may end the message with a full stop of its own.
  EXPECT_EQ(1, seen->labels.filter(QRegularExpression("^" + QRegularExpression::escape(c.message) + "\\.?$")).size())
      << seen->labels.join(" / ").toStdString();
  EXPECT_EQ(c.changes, NewChanges());
  EXPECT_EQ(TDataSetState::dsBrowse, Table().State());
  EXPECT_TRUE(Nav().ButtonEnabled(nbRefresh));
}

// Unapplied changes are reported ahead of the missing provider, so only the table with an empty
// log reaches the second message.
INSTANTIATE_TEST_SUITE_P(
    Situations, NavigatorRefreshTest,
    ::testing::Values(
        RefreshCase{"ChangedRow", false, true, "ClientDataSet1: Must apply updates before refreshing data",
                    "~Ana|Rua A 1|Lisboa>Anabela|Rua A 1|Lisboa"},
        RefreshCase{"PendingChanges", false, false,
                    "ClientDataSet1: Must apply updates before refreshing data", ""},
        RefreshCase{"NoChanges", true, false, "ClientDataSet1: Missing data provider or data packet", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigatorTest, ReleaseOutsideTheButtonRunsNothing) {
  Open(kThree);
  // Each of these would leave a trace if it ran: Next moves the row, Delete opens a box and Insert
  // changes the state.
  for (TNavigateBtn button : {nbNext, nbDelete, nbInsert}) {
    QWidget* widget = Nav().Button(button);
    QTest::mousePress(widget, Qt::LeftButton);
    // The point is relative to the button, 40 pixels below its bottom edge. The move comes before
    // the release so that the button sees the pointer leave.
    const QPoint outside(widget->width() / 2, widget->height() + 40);
    QTest::mouseMove(widget, outside);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, outside);
    EXPECT_EQ("[Ana] Bruno Carla", Rows()) << Nav().Hint(button);
    EXPECT_EQ(TDataSetState::dsBrowse, Table().State()) << Nav().Hint(button);
  }
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(NavigatorTest, OnlyTheLeftButtonClicks) {
  Open(kThree);
  QTest::mouseClick(Nav().Button(nbNext), Qt::RightButton);
  QTest::mouseClick(Nav().Button(nbNext), Qt::MiddleButton);
  EXPECT_EQ("[Ana] Bruno Carla", Rows());
}

TEST_F(NavigatorTest, ClicksLeaveTheKeyboardFocusWhereItWas) {
  Open(kThree);
  // The final focus check proves something only if the focus starts in this box.
  ASSERT_EQ(&FocusBox(), QApplication::focusWidget());
  Click(nbNext);
  Click(nbEdit);
  Click(nbPost);
  EXPECT_EQ(&FocusBox(), QApplication::focusWidget());
  for (int i = 0; i < kNavigateBtnCount; ++i)
    EXPECT_EQ(Qt::NoFocus, Nav().Button(static_cast<TNavigateBtn>(i))->focusPolicy());
}

TEST_F(NavigatorTest, AClickOnADisabledButtonRunsNothing) {
  Open(kThree);
  ASSERT_FALSE(Nav().ButtonEnabled(nbPost));
  Click(nbPost);
  Click(nbPrior);
  EXPECT_EQ("[Ana] Bruno Carla", Rows());
  EXPECT_EQ("", NewChanges());
}

}  // namespace
}  // namespace cadastro
