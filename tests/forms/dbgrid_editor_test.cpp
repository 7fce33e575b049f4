// The cell edit box: how it opens, what it accepts, when its text reaches
// the row, and what happens to a typed change when a command fails or the
// focus leaves the grid.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "ClientDataSet.h"
#include "DataLink.h"
#include "Exceptions.h"
#include "GridFixture.h"
#include "GridModal.h"

namespace cadastro::test {
namespace {

class DBGridEditor : public GridTest {};

// The limit counts characters, not UTF-16 units. An emoji takes two QChars, so 21 typed ones are
// 42 units and the 20 kept are 40; a limit on units would keep only ten.
TEST_F(DBGridEditor, TypingKeepsAtMostTheColumnWidthInCharacters) {
  struct Case {
    QString typed;
    QString kept;
  };
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"},
      {QString(21, QChar(0xE3)), QString(20, QChar(0xE3))},
      {emoji.repeated(21), emoji.repeated(20)},
  };
  OpenNames("Ana Bia Caio Davi");
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_EQ(Grid().CellEditor()->text(), c.kept);
    // Enter writes the box's text to the row, so the check on DisplayText shows that the cut text
    // also survives being stored.
    Key(Qt::Key_Return);
    EXPECT_EQ(QString::fromStdString(Table().DisplayText(Table().DisplayIndex(), 0)), c.kept);
    // Three cases use three rows, and this step after the last one lands on the fourth name. With
    // fewer names it would go past the last row and append a new one.
    Key(Qt::Key_Down);
  }
}

TEST_F(DBGridEditor, ATypedCharacterReplacesTheWholeText) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Right);
  Type("x");
  // Shot gives the table state, the rows with the current one in brackets, the selected column and
  // line, and the box's text, starred once changed, or "closed". The row still reads Ana because
  // the typed text has not been written to it yet.
  EXPECT_EQ(Shot(), "edit | [Ana] Bia | col 1 line 0 | 'x'*");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Shot(), "edit | [Ana] Bia | col 1 line 0 | ''*");
}

TEST_F(DBGridEditor, BackspaceOpensTheBoxAndClearsTheText) {
  OpenNames("Ana");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Shot(), "edit | [Ana] | col 0 line 0 | ''*");
}

TEST_F(DBGridEditor, OpeningTheBoxLeavesTheTableInBrowse) {
  struct Case {
    const char* how;
    bool allSelected;
  };
  // F2 puts the caret after the text with nothing selected, while Enter and a click select it all.
  // The caret is at 3, the length of Ana, in each case.
  const Case cases[] = {{"F2", false}, {"Enter", true}, {"click", true}};
  OpenNames("Ana Bia");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (std::string(c.how) == "F2") Key(Qt::Key_F2);
    else if (std::string(c.how) == "Enter") Key(Qt::Key_Return);
    else Click(CellAt(0, 0));
    EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 0 line 0 | 'Ana'");
    QLineEdit* box = Grid().CellEditor();
    EXPECT_EQ(box->selectedText(), c.allSelected ? "Ana" : "");
    EXPECT_EQ(box->cursorPosition(), 3);
    EXPECT_EQ(FocusWidget(), box);
    // Closes the box so that the next case opens it afresh; with nothing typed, Escape leaves the
    // table in browse.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 0 line 0 | closed");
  }
}

TEST_F(DBGridEditor, F2InTheBoxMovesTheCaretAfterTheText) {
  OpenNames("Ana");
  Key(Qt::Key_Return);
  Key(Qt::Key_Left);
  // Enter opened the box with its text selected, and typing over a selection replaces it. F2 must
  // leave no selection, so that the s typed next extends Ana to Anas.
  Key(Qt::Key_F2);
  EXPECT_EQ(Grid().CellEditor()->selectedText(), "");
  EXPECT_EQ(Grid().CellEditor()->cursorPosition(), 3);
  Type("s");
  EXPECT_EQ(Shot(), "edit | [Ana] | col 0 line 0 | 'Anas'*");
}

TEST_F(DBGridEditor, EscUndoesTheTypingThenCancelsTheRow) {
  OpenNames("Ana Bia");
  Type("Zoe");
  // Escape works in two levels. The first drops the box and its text but leaves the table in edit,
  // where typing put it; the second cancels the row's edit and returns to browse.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Shot(), "edit | [Ana] Bia | col 0 line 0 | closed");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 0 line 0 | closed");
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridEditor, EscTwiceDropsANewRow) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Insert);
  Type("Novo");
  Key(Qt::Key_Escape);
  // The empty brackets are the new row: the first Escape threw away Novo but kept the row, and
  // only the second removes it.
  EXPECT_EQ(Shot(), "insert | [] Ana Bia | col 0 line 0 | closed");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 0 line 0 | closed");
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridEditor, EnterWritesTheTextAndKeepsTheRowInEdit) {
  OpenNames("Ana Bia");
  Type("Zoe");
  Key(Qt::Key_Return);
  EXPECT_EQ(Shot(), "edit | [Zoe] Bia | col 0 line 0 | closed");
  EXPECT_TRUE(Table().Modified());
  // The change log stays empty because Enter only writes the field. The row is modified but not
  // yet posted.
  EXPECT_EQ(NewChanges(), "");
}

TEST_F(DBGridEditor, InsertWhileEditingPostsAndStartsANewRowBeforeIt) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Down);
  Type("Bela");
  Key(Qt::Key_Insert);
  EXPECT_EQ(Shot(), "insert | Ana [] Bela | col 0 line 1 | closed");
  EXPECT_EQ(NewChanges(), "~Bia|Rua Bia|Cidade Bia>Bela|Rua Bia|Cidade Bia");
}

TEST_F(DBGridEditor, ColumnKeysInTheBoxMoveTheCaret) {
  OpenNames("Ana");
  // F2 leaves the caret after Ana, Home takes it to the start for the J, and Ctrl+End back to the
  // end for the "!". The column stays 0 because the open box takes these keys, not the grid.
  Key(Qt::Key_F2);
  Key(Qt::Key_Home);
  Type("J");
  Key(Qt::Key_End, Qt::ControlModifier);
  Type("!");
  EXPECT_EQ(Shot(), "edit | [Ana] | col 0 line 0 | 'JAna!'*");
}

TEST_F(DBGridEditor, PastingIsCutToWhatStillFits) {
  OpenNames("Ana Bia");
  QApplication::clipboard()->setText("0123456789ABCDEFGHIJKLMN");
  Key(Qt::Key_F2);
  Key(Qt::Key_V, Qt::ControlModifier);
  // Ana takes 3 of the 20 characters, so 17 of the pasted ones fit: the ten digits and A to G.
  EXPECT_EQ(Shot(), "edit | [Ana] Bia | col 0 line 0 | 'Ana0123456789ABCDEFG'*");
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);  // all selected: the paste replaces it
  Key(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Grid().CellEditor()->text(), "0123456789ABCDEFGHIJ");
  // The paste alone has put the table in edit, just as typing would.
  EXPECT_EQ(Table().State(), TDataSetState::dsEdit);
}

TEST_F(DBGridEditor, AChangeTheTableRefusesIsDroppedAndReported) {
  OpenPacket(GridPacketWithParam(NamedRows("Ana Bia"), "DISABLE_EDITS"));
  // Must exist before the key is sent, since the error box is modal and would otherwise wait for
  // an answer inside Type.
  auto box = AnswerModals(GridAnswer::Accept);
  Type("x");
  EXPECT_EQ(box->shown, 1);
  EXPECT_EQ(box->text.toStdString(), "ClientDataSet1: Modifications are not allowed.");
  EXPECT_EQ(Shot(), "browse | [Ana] Bia | col 0 line 0 | 'Ana'");
  EXPECT_EQ(NewChanges(), "");
}

// A second link on the data source whose pending-text hook fails on demand:
// the table's post then fails inside the move that asked for it.
class FailingLink : public TDataLink {
 public:
  bool fail = false;

 protected:
  // The table calls this on its links when it gathers pending text before a post, so throwing here
  // makes the post fail and the move with it.
  void UpdateData() override {
    if (fail) throw EDatabaseError("ClientDataSet1: refused");
  }
};

TEST_F(DBGridEditor, AFailedPostDuringAMoveLeavesTheRowAndTheCell) {
  OpenNames("Ana Bia");
  FailingLink link;
  link.SetDataSource(&Source());
  Key(Qt::Key_End);
  Type("Braga");
  link.fail = true;
  {
    auto box = AnswerModals(GridAnswer::Accept);
    Key(Qt::Key_Down);
    Key(Qt::Key_Tab);
    // Down and Tab each tried to post and each reported the failure, hence two boxes. The shown
    // text ends in a full stop that the thrown message lacks.
    EXPECT_EQ(box->shown, 2);
    EXPECT_EQ(box->text.toStdString(), "ClientDataSet1: refused.");
  }
  EXPECT_EQ(StateName(), "edit");
  // The typed text had already been written to the row before the post failed, so it is kept there
  // and the user can try again from the same cell.
  EXPECT_EQ(Table().DisplayText(0, 2), "Braga");
  EXPECT_EQ(Grid().SelectedIndex(), 2);
  EXPECT_EQ(Table().RecNo(), 1);
  link.fail = false;
  // With the cause gone, the same key posts the kept change and moves on, which shows that the
  // failures left nothing stuck.
  Key(Qt::Key_Down);
  EXPECT_EQ(Shot(), "browse | Ana [Bia] | col 2 line 1 | closed");
  EXPECT_EQ(NewChanges(), "~Ana|Rua Ana|Cidade Ana>Ana|Rua Ana|Braga");
  // Detaches the local link while it still exists, because the data source belongs to the fixture
  // and outlives it.
  link.SetDataSource(nullptr);
}

TEST_F(DBGridEditor, LeavingTheGridDropsAnUntouchedNewRow) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  QTest::mouseClick(&SearchBox(), Qt::LeftButton);
  // The test depends on the focus having really moved; without this check a click that missed
  // would look like a fault in the grid.
  ASSERT_EQ(FocusWidget(), &SearchBox());
  EXPECT_EQ(Shot(), "browse | Ana [Bia] | col 0 line 1 | closed");
}

TEST_F(DBGridEditor, LeavingTheGridWritesTypedTextWithoutPosting) {
  OpenNames("Ana Bia");
  Key(Qt::Key_Insert);
  Type("Novo");
  QTest::mouseClick(&SearchBox(), Qt::LeftButton);
  ASSERT_EQ(FocusWidget(), &SearchBox());
  // Typed text makes the new row worth keeping, so leaving writes it and closes the box, but the
  // row stays in insert and nothing is logged yet.
  EXPECT_EQ(Shot(), "insert | [Novo] Ana Bia | col 0 line 0 | closed");
  EXPECT_EQ(NewChanges(), "");
  // The next finishing of a pending change posts it.
  Table().CheckBrowseMode();
  EXPECT_EQ(NewChanges(), "+Novo|<null>|<null>");
}

TEST_F(DBGridEditor, ADialogTakingTheFocusIsNotLeavingTheGrid) {
  OpenNames("Ana Bia");
  // An untouched new row is the sensitive case: really leaving the grid would drop it, so its
  // presence after the dialog shows that the dialog did not count as leaving.
  Key(Qt::Key_Insert);
  {
    auto dialog = AnswerModals(GridAnswer::Reject);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialog->shown, 1);
  }
  EXPECT_EQ(Shot(), "insert | [] Ana Bia | col 0 line 0 | closed");
}

}  // namespace
}  // namespace cadastro::test
