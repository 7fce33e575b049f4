// The filter settings (FilterOptions, Filter, Filtered) and the ordering
// (IndexFieldNames): when they only store, when they re-filter or re-order,
// where the cursor goes, and what survives when the engine or a pending post
// refuses.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "Packets.h"
#include "Script.h"
#include "TableState.h"

namespace cadastro {
namespace {

using test::Cursor;
using test::OpenTable;
using test::RunScript;

// Runs filters and orderings over the same five clients and compares the view with one line of
// text: the state, the current row's number and the row count, the bof and eof flags, then the
// names, with the current one in brackets and a star on an unposted change. Search in a script
// sets the options, then the filter text, then Filtered, and shows the first match; Order sets
// IndexFieldNames. Switching a filter on, altering one in force or reordering posts a pending
// change first, so a post that fails stops the setting there.
std::vector<uint8_t> Clients() {
  return test::PacketOf({{"Ana", "Rua 1", "Recife"},
                         {"bia", "Rua 2", "Belem"},
                         {"Abel", "Rua 3", "Natal"},
                         {"Caio", "Rua 4", "Aracaju"},
                         {"ABNER", "Rua 5", "Olinda"}});
}

struct Case {
  const char* script;
  const char* expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    OpenTable t(Clients());
    std::string notes = RunScript(t.ds(), c.script);
    // The script's notes, such as an error text after "!", end in a blank; substr drops it, so the
    // expected text has one blank before the note and none after.
    EXPECT_EQ(Cursor(t.ds()) + (notes.empty() ? "" : " " + notes.substr(0, notes.size() - 1)),
              c.expected);
  }
}

// A typed % works as a wildcard: a%r finds ABNER but neither Ana nor Abel. When a post takes the
// row out of the view, the cursor keeps its number if it can: from 1 of 3 it stays at 1, and from
// 3 of 3 it falls back to 2 of 2.
TEST(NameSearch, NarrowsTheViewAndMovesToItsFirstRow) {
  RunCases({
      {"Search:ab", "browse 1/2 bof | [Abel] ABNER"},
      {"Search:AB", "browse 1/2 bof | [Abel] ABNER"},
      {"Search:", "browse 1/5 bof | [Ana] bia Abel Caio ABNER"},
      {"Search:a Search:", "browse 1/5 bof | [Ana] bia Abel Caio ABNER"},
      {"Last Search:a", "browse 1/3 bof | [Ana] Abel ABNER"},
      {"Search:a Last Search:a", "browse 1/3 bof | [Ana] Abel ABNER"},  // same text: moves only
      {"Search:zz", "browse -1/0 bof eof |"},
      {"Search:a%r", "browse 1/1 bof | [ABNER]"},
      {"Search:bi Search:b", "browse 1/1 bof | [bia]"},
      // A pending change is posted first, and its new name decides.
      {"Next Edit Set:Nome=Abilio Search:ab", "browse 1/3 bof | [Abilio] Abel ABNER"},
      {"Search:ab Edit Set:Nome=Zeca Search:ab", "browse 1/1 bof | [ABNER]"},
      // An untouched new row is dropped.
      {"Insert Search:a", "browse 1/3 bof | [Ana] Abel ABNER"},
      // A post that leaves the filter shows the row now at its place.
      {"Search:a Edit Set:Nome=Zeca Post", "browse 1/2 | [Abel] ABNER"},
      {"Search:a Last Edit Set:Nome=Zeca Post", "browse 2/2 | Ana [Abel]"},
  });
}

TEST(NameSearch, Announcements) {
  OpenTable t(Clients());
  RunScript(t.ds(), "Search:a");
  // Options and text only stored; switching on filters and moves.
  EXPECT_EQ(t.link->Take(), "changed:Reread");
  // Filtering is already on, so this time the new text re-filters at once instead of waiting for
  // Filtered.
  RunScript(t.ds(), "Search:ab");
  EXPECT_EQ(t.link->Take(), "scrolled:0 changed:Reread scrolled:0");
}

TEST(FilterSetters, StoreOnlyWhileClosedOrUnfiltered) {
  TClientDataSet ds(nullptr);
  ds.SetName("ClientDataSet1");
  ds.SetFilter("Nome like'a%'");
  ds.SetFilterOptions(foCaseInsensitive);
  ds.SetFiltered(true);
  ds.SetData(Clients());
  ds.Open();  // a filter set before opening is applied now
  EXPECT_EQ(Cursor(ds), "browse 1/3 bof | [Ana] Abel ABNER");

  OpenTable t(Clients());
  // Accepted because the engine is not asked about the text until filtering is on.
  t.ds().SetFilter("this is no filter");
  t.ds().SetFilterOptions(foCaseInsensitive | foNoPartialCompare);
  EXPECT_EQ(t.ds().Filter(), "this is no filter");
  EXPECT_EQ(t.ds().FilterOptions(), unsigned(foCaseInsensitive | foNoPartialCompare));
  EXPECT_EQ(Cursor(t.ds()), "browse 1/5 bof | [Ana] bia Abel Caio ABNER");
  EXPECT_EQ(t.link->Take(), "");
}

TEST(FilterSetters, TheEnginesRefusalKeepsThePreviousFilter) {
  OpenTable t(Clients());
  // Starting from the last row would reveal a cursor moved by the refused filter.
  RunScript(t.ds(), "Search:a Last");
  try {
    t.ds().SetFilter("Nome like");
    FAIL() << "no error";
  } catch (const EDBClient& e) {
    EXPECT_EQ(e.ErrorCode(), DS_EBADFILTER);
    // Message gives the engine's text without the component's name in front; rfind from position 0
    // returns 0 just when the text begins with that name.
    EXPECT_NE(e.Message().rfind("ClientDataSet1: ", 0), 0u) << e.Message();
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_EQ(t.ds().Filter(), "Nome like'a%'");
  EXPECT_EQ(Cursor(t.ds()), "browse 3/3 eof | Ana Abel [ABNER]");

  // Switching on a bad stored filter fails and leaves the filter off.
  OpenTable u(Clients());
  u.ds().SetFilter("Nome like");
  EXPECT_THROW(u.ds().SetFiltered(true), EDBClient);
  EXPECT_FALSE(u.ds().Filtered());
  EXPECT_EQ(Cursor(u.ds()), "browse 1/5 bof | [Ana] bia Abel Caio ABNER");
}

TEST(FilterSetters, SwitchingOffShowsEveryRowFromTheFirst) {
  RunCases({{"Search:ab Last", "browse 2/2 eof | Abel [ABNER]"}});
  OpenTable t(Clients());
  RunScript(t.ds(), "Search:ab Last");
  t.ds().SetFiltered(false);
  EXPECT_EQ(Cursor(t.ds()), "browse 1/5 bof | [Ana] bia Abel Caio ABNER");
  EXPECT_EQ(t.ds().Filter(), "Nome like'ab%'");
}

TEST(FilterSetters, AFailingPostStopsTheSearchAtItsFirstStep) {
  OpenTable t(Clients());
  bool fail = false;
  // A post asks the link for its pending text through this callback, so throwing here makes the
  // post fail.
  t.link->onUpdateData = [&] {
    if (fail) throw EDatabaseError("typed text refused");
  };
  // First search of a run: options and text are stored, switching on fails.
  RunScript(t.ds(), "Edit Set:Nome=Zeca");
  fail = true;
  EXPECT_EQ(RunScript(t.ds(), "Search:ab"), "!typed text refused ");
  EXPECT_EQ(t.ds().Filter(), "Nome like'ab%'");
  EXPECT_EQ(t.ds().FilterOptions(), unsigned(foCaseInsensitive));
  EXPECT_FALSE(t.ds().Filtered());
  EXPECT_EQ(Cursor(t.ds()), "edit 1/5 bof | [Zeca*] bia Abel Caio ABNER");

  // A later search: the options setter fails first, the old filter stays.
  fail = false;
  RunScript(t.ds(), "Cancel Search:a Edit Set:Nome=Zeca");
  fail = true;
  EXPECT_EQ(RunScript(t.ds(), "Search:ab"), "!typed text refused ");
  EXPECT_EQ(t.ds().Filter(), "Nome like'a%'");
  // The unposted name does not match the filter, yet its row stays in view until it is posted.
  EXPECT_EQ(Cursor(t.ds()), "edit 1/3 bof | [Zeca*] Abel ABNER");
}

// Names sort without regard to case: by byte value ABNER would come before Abel, and bia after
// Caio. The current row is followed to its new place, so Ana goes from 1 to 3 under Nome.
// Reordering clears bof and eof; the repeated Order:Cidade keeps eof because an unchanged value
// does nothing.
TEST(IndexFieldNames, OrdersTheViewKeepingTheCurrentRow) {
  RunCases({
      {"Next Order:Cidade", "browse 2/5 | Caio [bia] Abel ABNER Ana"},
      {"Order:Nome", "browse 3/5 | Abel ABNER [Ana] bia Caio"},
      {"Order:Cidade Order:Nome", "browse 3/5 | Abel ABNER [Ana] bia Caio"},
      {"Order:cidade", "browse 5/5 | Caio bia Abel ABNER [Ana]"},
      {"Order:Cidade Last Order:Cidade", "browse 5/5 eof | Caio bia Abel ABNER [Ana]"},  // unchanged
      {"Order:Cidade Order:", "browse 1/5 | [Ana] bia Abel Caio ABNER"},
      {"Search:a Order:Cidade", "browse 3/3 | Abel ABNER [Ana]"},
      {"Order:Cidade Search:a", "browse 1/3 bof | [Abel] ABNER Ana"},
      {"Search:zz Order:Nome", "browse -1/0 bof eof |"},
      // A pending change is posted first and the row takes its new place.
      {"Edit Set:Cidade=Zurique Order:Cidade", "browse 5/5 | Caio bia Abel ABNER [Ana]"},
      {"Next Edit Set:Cidade=Zurique Order:Cidade", "browse 5/5 | Caio Abel ABNER Ana [bia]"},
      {"Order:Telefone", "browse 1/5 bof | [Ana] bia Abel Caio ABNER !ClientDataSet1: Field 'Telefone' not found"},
      {"Order:Nome;Telefone",
       "browse 1/5 bof | [Ana] bia Abel Caio ABNER !ClientDataSet1: Field 'Telefone' not found"},
  });
}

TEST(IndexFieldNames, KeepsItsValueWhenTheOrderingFails) {
  OpenTable t(Clients());
  t.ds().SetIndexFieldNames("Cidade");
  EXPECT_THROW(t.ds().SetIndexFieldNames("Telefone"), EDatabaseError);
  EXPECT_EQ(t.ds().IndexFieldNames(), "Cidade");

  bool fail = true;
  t.link->onUpdateData = [&] {
    if (fail) throw EDatabaseError("typed text refused");
  };
  RunScript(t.ds(), "Edit Set:Nome=Zeca");
  // Discards what the ordering and the edit announced, so the last check sees just the refused
  // attempt: the update request and no re-read.
  t.link->Take();
  EXPECT_EQ(RunScript(t.ds(), "Order:Nome"), "!typed text refused ");
  EXPECT_EQ(t.ds().IndexFieldNames(), "Cidade");
  EXPECT_EQ(Cursor(t.ds()), "edit 5/5 | Caio bia Abel ABNER [Zeca*]");
  EXPECT_EQ(t.link->Take(), "update");
}

TEST(IndexFieldNames, StoresOnlyWhileClosedAndIsAppliedAtOpening) {
  TClientDataSet ds(nullptr);
  ds.SetName("ClientDataSet1");
  // An unknown column is accepted while closed and checked at opening. That failure leaves the
  // table closed, so the value can be corrected before the next Open.
  ds.SetIndexFieldNames("Telefone");
  EXPECT_EQ(ds.IndexFieldNames(), "Telefone");
  ds.SetData(Clients());
  try {
    ds.Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "ClientDataSet1: Field 'Telefone' not found");
  }
  EXPECT_FALSE(ds.Active());
  ds.SetIndexFieldNames("Nome");
  ds.Open();
  EXPECT_EQ(Cursor(ds), "browse 1/5 bof | [Abel] ABNER Ana bia Caio");
}

TEST(IndexFieldNames, Announcements) {
  OpenTable t(Clients());
  RunScript(t.ds(), "Order:Cidade");
  EXPECT_EQ(t.link->Take(), "changed:Reread");
  RunScript(t.ds(), "Order:Cidade");
  EXPECT_EQ(t.link->Take(), "");
}

}  // namespace
}  // namespace cadastro
