// The name search: each change of the search box sets the table's filter
// options, filter text and filter flag, and the grid shows the matching rows
// from the top with the first one current.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <string>

#include "Field.h"
#include "WindowFixture.h"

namespace cadastro::test {
namespace {

// Besides the four initial clients (Ana Paula Souza, João Carlos Lima, Maria
// José Santos, Luísa Fernandes).
constexpr const char* kMoreNames = "Abel Martins|abigail|Cabana|O'Brien|Adriana Lopes|Luciana";

class SearchTest : public WindowTest {
 protected:
  void SetUp() override {
    Create();
    AddNames(kMoreNames);
  }
  // Replaces the box's text by typing, as the user does.
  void TypeSearch(const std::string& text) {
    ClickSearchBox();
    Search().LineEdit()->selectAll();
    Type(QString::fromStdString(text));
  }
  void ExpectFilterFor(const std::string& text) {
    EXPECT_EQ(Table().Filter(), "Nome like'" + text + "%'");
    EXPECT_EQ(Table().FilterOptions(), static_cast<TFilterOptions>(foCaseInsensitive));
    EXPECT_TRUE(Table().Filtered());
  }
};

TEST_F(SearchTest, FilterTextIsBuiltFromTheWholeSearchText) {
  struct Case {
    const char* search;
    const char* filter;
  };
  const Case cases[] = {{"", "Nome like'%'"},
                        {"ab", "Nome like'ab%'"},
                        {"a'b", "Nome like'a''b%'"},
                        {"a%d", "Nome like'a%d%'"},
                        {" x ", "Nome like' x %'"},
                        {"''", "Nome like'''''%'"}};
  for (const Case& c : cases) EXPECT_EQ(TForm1::NameFilter(c.search), c.filter) << c.search;
}

TEST_F(SearchTest, EachSearchShowsTheNamesThatBeginWithItFromTheTop) {
  struct Case {
    const char* search;
    const char* names;  // sorted
  };
  const Case cases[] = {
      {"AB", "Abel Martins|abigail"},  // case ignored, "Cabana" only contains it
      {"ab", "Abel Martins|abigail"},
      {"o'b", "O'Brien"},
      {"a%d", "Adriana Lopes"},  // begins with a, a d somewhere after
      {"joao", "João Carlos Lima"},
      {"zzz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    ErrorBoxes boxes;
    TypeSearch(c.search);
    EXPECT_TRUE(boxes.Texts().empty());
    ExpectFilterFor(c.search == std::string("o'b") ? "o''b" : c.search);
    EXPECT_EQ(SortedNames(), c.names);
    if (*c.names) {
      EXPECT_EQ(Table().DisplayIndex(), 0);
      EXPECT_EQ(Grid().TopRow(), 0);
    }
  }
}

TEST_F(SearchTest, NoMatchGivesAnEmptyGrid) {
  TypeSearch("zzz");
  EXPECT_EQ(Table().DisplayCount(), 0);
  EXPECT_EQ(Grid().CurrentLine(), -1);
  EXPECT_EQ(EnabledButtons(), "Insert Edit Refresh");
}

TEST_F(SearchTest, AnEmptiedBoxKeepsAFilterThatTakesEveryName) {
  TypeSearch("x");
  EXPECT_EQ(Table().DisplayCount(), 0);
  Key(Qt::Key_Backspace);
  ExpectFilterFor("");
  EXPECT_EQ(Table().DisplayCount(), 10);
  EXPECT_EQ(Table().DisplayIndex(), 0);
}

TEST_F(SearchTest, RowsWithoutANameComeBackWhenTheBoxIsEmptied) {
  Table().Append();
  Table().FieldByName("Cidade")->SetAsString("Faro");
  Table().Post();
  ASSERT_EQ(Table().DisplayCount(), 11);
  TypeSearch("a");
  EXPECT_EQ(Table().DisplayCount(), 4);
  Key(Qt::Key_Backspace);
  ExpectFilterFor("");
  EXPECT_EQ(Table().DisplayCount(), 11);
}

TEST_F(SearchTest, APendingCellEditIsPostedBeforeTheRefilter) {
  ASSERT_TRUE(GridHasFocus());
  const int changes = Table().ChangeCount();
  Type("Zeca");  // replaces the current row's name in the cell edit box
  ASSERT_EQ(Table().State(), TDataSetState::dsEdit);
  ClickSearchBox();  // leaving the grid writes the text into the row
  EXPECT_EQ(Table().State(), TDataSetState::dsEdit);
  Type("z");
  EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
  EXPECT_GT(Table().ChangeCount(), changes);
  EXPECT_EQ(Rows(), "[Zeca]");
}

TEST_F(SearchTest, AnUntouchedNewRowIsDroppedByTheNextChange) {
  ClickSearchBox();
  const int changes = Table().ChangeCount();
  ClickButton(nbInsert);
  ASSERT_EQ(Table().State(), TDataSetState::dsInsert);
  ASSERT_EQ(QApplication::focusWidget(), Search().Widget());
  Type("a");
  EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Table().ChangeCount(), changes);
  EXPECT_EQ(SortedNames(), "Abel Martins|Adriana Lopes|Ana Paula Souza|abigail");
}

// Only the first 255 characters of the pattern take part: a search text of
// 254 characters keeps its "%", one of 255 loses it. Leading "%"s make the
// difference visible: "contains ana" against "ends in ana".
TEST_F(SearchTest, LongSearchTextsAreHandedWholeTheEngineUsesTheirFirst255Characters) {
  struct Case {
    int percents;
    const char* names;
  };
  const Case cases[] = {{251, "Adriana Lopes|Ana Paula Souza|Cabana|Luciana"},
                        {252, "Cabana|Luciana"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percents);
    const std::string text = std::string(static_cast<size_t>(c.percents), '%') + "ana";
    ClickSearchBox();
    Search().SetText(text.substr(0, text.size() - 1));  // no OnChange
    Search().LineEdit()->end(false);
    Type("a");
    ExpectFilterFor(text);
    EXPECT_EQ(SortedNames(), c.names);
  }
}

}  // namespace
}  // namespace cadastro::test
