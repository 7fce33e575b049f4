// Which navigator buttons are enabled, in every situation of the table.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "NavigatorFixture.h"

namespace cadastro {
namespace {

using test::ClientRow;
using test::NavigatorTest;

// The cases point at these rows, and their rowsAfter strings repeat the names in this order, so a
// row renamed, added or moved here must be changed there too.
const std::vector<ClientRow> kFour = {{"Ana", "Rua A 1", "Lisboa"},
                                      {"Bruno", "Rua B 2", "Porto"},
                                      {"Carla", "Rua C 3", "Braga"},
                                      {"Duarte", "Rua D 4", "Faro"}};
// The first and the last row are one, so only the buttons tell the two ends apart: Rows() is
// "[Ana]" both just after opening and after Next.
const std::vector<ClientRow> kOne = {{"Ana", "Rua A 1", "Lisboa"}};

struct StateCase {
  const char* name;
  const std::vector<ClientRow>* rows;  // null: an empty table
  // Runs after the table is opened; null leaves it as opened. It gets the fixture as well, for
  // cases that act on the data source or the navigator instead of the table.
  std::function<void(NavigatorTest&, TClientDataSet&)> steps;
  // The complete list in the order Enabled() gives it, separated by blanks; "" when no button is
  // enabled.
  const char* enabled;
  // The current row stands in brackets, and "[]" is a new row whose name is still empty.
  const char* rowsAfter;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// With the table open and bound, three things decide the list. Begin-of-table takes away First and
// Prior, end-of-table Next and Last; an edit or insert in progress swaps Edit for Post and Cancel;
// a view without stored rows loses Delete and the four moves. So EditAfterLast, at the end and
// editing, expects First Prior Insert Delete Post Cancel Refresh.
const StateCase kCases[] = {
    {"JustOpened", &kFour, nullptr, "Next Last Insert Delete Edit Refresh", "[Ana] Bruno Carla Duarte"},
    {"NeitherFlag", &kFour, [](auto&, auto& t) { t.Next(); },
     "First Prior Next Last Insert Delete Edit Refresh", "Ana [Bruno] Carla Duarte"},
    {"AfterLast", &kFour, [](auto&, auto& t) { t.Last(); },
     "First Prior Insert Delete Edit Refresh", "Ana Bruno Carla [Duarte]"},
    {"AfterFirst", &kFour, [](auto&, auto& t) { t.Last(); t.First(); },
     "Next Last Insert Delete Edit Refresh", "[Ana] Bruno Carla Duarte"},
    // Landing on the last row does not set end-of-table; the next Next does.
    {"NextOntoLastRow", &kFour, [](auto&, auto& t) { t.Next(); t.Next(); t.Next(); },
     "First Prior Next Last Insert Delete Edit Refresh", "Ana Bruno Carla [Duarte]"},
    {"NextPastLastRow", &kFour, [](auto&, auto& t) { t.Last(); t.Next(); },
     "First Prior Insert Delete Edit Refresh", "Ana Bruno Carla [Duarte]"},
    {"PriorPastFirstRow", &kFour, [](auto&, auto& t) { t.Next(); t.Prior(); t.Prior(); },
     "Next Last Insert Delete Edit Refresh", "[Ana] Bruno Carla Duarte"},
    {"OneRowOpened", &kOne, nullptr, "Next Last Insert Delete Edit Refresh", "[Ana]"},
    {"OneRowAfterNext", &kOne, [](auto&, auto& t) { t.Next(); },
     "First Prior Insert Delete Edit Refresh", "[Ana]"},
    {"EmptyTable", nullptr, nullptr, "Insert Edit Refresh", ""},
    {"EmptyView", &kFour,
     [](auto&, auto& t) {
       // No name in kFour starts with Zz, so the view is empty although four rows were loaded; the
       // buttons must match those of EmptyTable.
       t.SetFilter("Nome like'Zz%'");
       t.SetFiltered(true);
     },
     "Insert Edit Refresh", ""},
    {"EditOnFirstRow", &kFour, [](auto&, auto& t) { t.Edit(); },
     "Next Last Insert Delete Post Cancel Refresh", "[Ana] Bruno Carla Duarte"},
    {"EditInTheMiddle", &kFour, [](auto&, auto& t) { t.Next(); t.Edit(); },
     "First Prior Next Last Insert Delete Post Cancel Refresh", "Ana [Bruno] Carla Duarte"},
    {"EditAfterLast", &kFour, [](auto&, auto& t) { t.Last(); t.Edit(); },
     "First Prior Insert Delete Post Cancel Refresh", "Ana Bruno Carla [Duarte]"},
    // Insert leaves the flags as they were.
    {"InsertOnFirstRow", &kFour, [](auto&, auto& t) { t.Insert(); },
     "Next Last Insert Delete Post Cancel Refresh", "[] Ana Bruno Carla Duarte"},
    {"InsertInTheMiddle", &kFour, [](auto&, auto& t) { t.Next(); t.Insert(); },
     "First Prior Next Last Insert Delete Post Cancel Refresh", "Ana [] Bruno Carla Duarte"},
    {"InsertIntoEmptyView", nullptr, [](auto&, auto& t) { t.Insert(); },
     "Insert Post Cancel Refresh", "[]"},
    {"EditOnEmptyViewStartsARow", nullptr, [](auto&, auto& t) { t.Edit(); },
     "Insert Post Cancel Refresh", "[]"},
    {"Append", &kFour, [](auto&, auto& t) { t.Append(); },
     "First Prior Insert Delete Post Cancel Refresh", "Ana Bruno Carla Duarte []"},
    // Post re-reads the rows around the current one: both flags clear.
    {"AfterPost", &kFour, [](auto&, auto& t) { t.Edit(); t.Post(); },
     "First Prior Next Last Insert Delete Edit Refresh", "[Ana] Bruno Carla Duarte"},
    {"AfterCancelOfInsert", &kFour, [](auto&, auto& t) { t.Next(); t.Insert(); t.Cancel(); },
     "First Prior Next Last Insert Delete Edit Refresh", "Ana [Bruno] Carla Duarte"},
    {"TableClosed", &kFour, [](auto&, auto& t) { t.Close(); }, "", ""},
    {"DataSourceDisabled", &kFour, [](auto& f, auto&) { f.Source().SetEnabled(false); }, "",
     "[Ana] Bruno Carla Duarte"},
    {"DataSourceEnabledAgain", &kFour,
     [](auto& f, auto&) {
       f.Source().SetEnabled(false);
       // Must bring back the list of JustOpened: the navigator has to work out its buttons again
       // when the source is enabled, with no move of the table to prompt it.
       f.Source().SetEnabled(true);
     },
     "Next Last Insert Delete Edit Refresh", "[Ana] Bruno Carla Duarte"},
    {"Unbound", &kFour, [](auto& f, auto&) { f.Nav().SetDataSource(nullptr); }, "",
     "[Ana] Bruno Carla Duarte"},
};

// NavigatorTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NavigatorStateTest : public NavigatorTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(NavigatorStateTest, EnablesExactlyTheButtonsTheSituationAllows) {
  const StateCase& c = GetParam();
  if (c.rows)
    Open(*c.rows);
  else
    OpenEmpty();
  // An empty std::function throws when called, hence the check.
  if (c.steps) c.steps(*this, Table());
  // Comparing the whole string catches a button wrongly enabled as well as one missing.
  EXPECT_EQ(c.enabled, Enabled());
  // TableClosed has no rows to compare. A disabled source or an unbound navigator leaves the table
  // active, so there the rows are still checked.
  if (Table().Active()) { EXPECT_EQ(c.rowsAfter, Rows()); }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Situations, NavigatorStateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigatorTest, AllButtonsDisabledBeforeTheTableOpens) {
  EXPECT_EQ("", Enabled());
  Open(kFour);
  EXPECT_EQ("Next Last Insert Delete Edit Refresh", Enabled());
}

// The same situations reached by the navigator's own buttons.
TEST_F(NavigatorTest, ButtonsFollowTheirOwnCommands) {
  Open(kOne);
  // Next has no row to go to, but the attempt sets end-of-table, which turns Next and Last off and
  // First and Prior on.
  Click(nbNext);
  EXPECT_EQ("[Ana]", Rows());
  EXPECT_EQ("First Prior Insert Delete Edit Refresh", Enabled());
  Click(nbFirst);
  EXPECT_EQ("Next Last Insert Delete Edit Refresh", Enabled());
  Click(nbEdit);
  EXPECT_EQ("Next Last Insert Delete Post Cancel Refresh", Enabled());
  Click(nbCancel);
  // Cancelling the edit clears both flags, so all four moves are enabled even with a single row.
  EXPECT_EQ("First Prior Next Last Insert Delete Edit Refresh", Enabled());
}

}  // namespace
}  // namespace cadastro
