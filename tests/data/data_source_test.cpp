// The data source between a table and its controls: AutoEdit, Enabled, the
// relaying of announcements, and the references cleared as either side goes.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "Packets.h"
#include "Script.h"
#include "TableState.h"

namespace cadastro {
namespace {

using test::OpenTable;
using test::RecordingLink;

// Drives a table, its data source and one or two links, and checks which announcements reach the
// links and in what order. Take hands over the words a link has recorded and empties the record,
// so a comparison covers what happened since the previous Take on that link. The last two tests
// destroy links, sources and tables while the others live on, to show that no side keeps a pointer
// to one that has gone.
TEST(DataSource, AutoEditPutsABrowsingTableIntoEdit) {
  OpenTable t(test::NamesPacket("A B"));
  EXPECT_TRUE(t.source->AutoEdit());
  EXPECT_TRUE(t.link->Edit());
  EXPECT_EQ(t.ds().State(), TDataSetState::dsEdit);
  EXPECT_TRUE(t.link->Editing());
  EXPECT_TRUE(t.link->Edit());  // already editing: nothing more
  EXPECT_EQ(t.link->Take(), "editing");

  // Back to browsing first: Edit on a link returns true while the table is already editing, which
  // would hide the effect of AutoEdit being off.
  t.ds().Cancel();
  t.source->SetAutoEdit(false);
  EXPECT_FALSE(t.link->Edit());
  EXPECT_EQ(t.ds().State(), TDataSetState::dsBrowse);
}

TEST(DataSource, AutoEditOnDataThatForbidsChangesFails) {
  // A refusal by the data reaches the caller as an exception, whereas AutoEdit being off makes
  // Edit return false.
  OpenTable t(test::WithParam(test::NamesPacket("A"), "DISABLE_EDITS"));
  try {
    t.link->Edit();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "ClientDataSet1: Modifications are not allowed");
  }
  EXPECT_FALSE(t.link->Editing());
}

TEST(DataSource, RelaysToEveryLinkWhileEnabled) {
  OpenTable t(test::NamesPacket("A B"));
  RecordingLink second;
  second.SetDataSource(t.source);
  EXPECT_EQ(second.Take(), "active");  // bound to an open table
  test::RunScript(t.ds(), "Next");
  EXPECT_EQ(t.link->Take(), "scrolled:1");
  EXPECT_EQ(second.Take(), "scrolled:1");

  t.source->SetEnabled(false);
  EXPECT_FALSE(t.link->Active());
  // The table itself stays open and can still move; the source just reports dsInactive, and the
  // Prior below goes untold.
  EXPECT_EQ(t.source->State(), TDataSetState::dsInactive);
  EXPECT_EQ(t.link->Take(), "active");
  test::RunScript(t.ds(), "Prior");
  EXPECT_EQ(t.link->Take(), "");
  t.source->SetEnabled(true);
  EXPECT_EQ(t.link->Take(), "active");
  EXPECT_TRUE(t.link->Active());
  EXPECT_EQ(second.Take(), "active active");

  t.ds().Close();
  // Closing and opening are told with the same word, so a link must ask Active to learn which it
  // was.
  EXPECT_EQ(second.Take(), "active");
  EXPECT_FALSE(second.Active());
  t.ds().Open();
  EXPECT_EQ(second.Take(), "active");
  EXPECT_TRUE(second.Active());
}

TEST(DataSource, ALinkMayUnbindItselfOrAnotherWhileBeingTold) {
  OpenTable t(test::NamesPacket("A B"));
  auto* second = new RecordingLink;
  second->SetDataSource(t.source);
  t.link->onUpdateData = [&] {
    // Deletes a link in the middle of the round that tells the links, so the relaying must cope
    // with its list shrinking.
    delete second;
    second = nullptr;
  };
  test::RunScript(t.ds(), "Edit Post");
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(t.link->Take(), "editing update editing changed:Reread");
}

TEST(DataSource, ReferencesAreClearedWhenEitherSideGoes) {
  {
    // The table goes first, as in the window (last created first).
    auto* owner = new TComponent(nullptr);
    auto* source = new TDataSource(owner);
    auto* table = new TClientDataSet(owner);
    table->SetData(test::NamesPacket("A"));
    source->SetDataSet(table);
    RecordingLink link;
    link.SetDataSource(source);
    table->Open();
    delete table;
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(link.Take(), "active active");
    // The table was deleted by hand, so it must have left its owner by now or it would be freed
    // twice.
    delete owner;
    EXPECT_EQ(link.DataSource(), nullptr);
  }
  {
    // Without owners, in the other order.
    TClientDataSet table(nullptr);
    table.SetData(test::NamesPacket("A"));
    table.Open();
    RecordingLink link;
    {
      TDataSource source(nullptr);
      source.SetDataSet(&table);
      link.SetDataSource(&source);
      EXPECT_TRUE(link.Active());
    }
    EXPECT_EQ(link.DataSource(), nullptr);
    test::RunScript(table, "Next Insert");  // no source left to tell
  }
}

}  // namespace
}  // namespace cadastro
