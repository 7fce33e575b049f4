// The column sort: a click on a column title orders the table by that column
// alone, ascending, keeping the current row; the filter stays in force.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "Field.h"
#include "WindowFixture.h"

namespace cadastro::test {
namespace {

enum { kNome = 0, kEmdereco = 1, kCidade = 2 };

class SortTest : public WindowTest {
 protected:
  void SetUp() override { Create(); }
  void FindName(const std::string& name) {
    Table().First();
    while (Table().DisplayText(Table().DisplayIndex(), 0) != name && !Table().Eof()) Table().Next();
    ASSERT_EQ(Table().DisplayText(Table().DisplayIndex(), 0), name);
  }
  std::string Cities() const {
    std::string out;
    for (int i = 0; i < Table().DisplayCount(); ++i) out += Table().DisplayText(i, kCidade) + "|";
    return out;
  }
};

TEST_F(SortTest, ATitleClickOrdersByThatColumnKeepingTheCurrentRow) {
  FindName("Maria José Santos");
  ClickTitle(kNome);
  EXPECT_EQ(Table().IndexFieldNames(), "Nome");
  EXPECT_EQ(Rows(), "Ana Paula Souza João Carlos Lima Luísa Fernandes [Maria José Santos]");
  EXPECT_EQ(Grid().CurrentLine(), 3);

  // The same title again changes nothing; there is no descending order.
  ClickTitle(kNome);
  EXPECT_EQ(Rows(), "Ana Paula Souza João Carlos Lima Luísa Fernandes [Maria José Santos]");

  // Another title replaces the order; the earlier one is no second key.
  ClickTitle(kCidade);
  EXPECT_EQ(Table().IndexFieldNames(), "Cidade");
  EXPECT_EQ(Cities(), "Curitiba|Niterói|Salvador|São Paulo|");
  EXPECT_EQ(Table().DisplayText(Table().DisplayIndex(), 0), "Maria José Santos");
  ClickTitle(kNome);
  EXPECT_EQ(Table().IndexFieldNames(), "Nome");
}

TEST_F(SortTest, APendingCellEditIsPostedAndTheRowTakesItsPlace) {
  FindName("Ana Paula Souza");
  ASSERT_TRUE(GridHasFocus());
  Type("Zeca");
  ASSERT_EQ(Table().State(), TDataSetState::dsEdit);
  ClickTitle(kNome);
  EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Rows(), "João Carlos Lima Luísa Fernandes Maria José Santos [Zeca]");
}

TEST_F(SortTest, AClickOnAnEmptyViewOrdersWithoutError) {
  ErrorBoxes boxes;
  ClickSearchBox();
  Type("zzz");
  ASSERT_EQ(Table().DisplayCount(), 0);
  ClickTitle(kCidade);
  EXPECT_TRUE(boxes.Texts().empty());
  EXPECT_EQ(Table().IndexFieldNames(), "Cidade");
  EXPECT_EQ(Table().DisplayCount(), 0);
  // The order applies when rows come back into view.
  ClickSearchBox();
  Search().LineEdit()->selectAll();
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Cities(), "Curitiba|Niterói|Salvador|São Paulo|");
}

TEST_F(SortTest, ASearchKeepsTheOrderAndStartsAtItsFirstRow) {
  AddNames("abigail|Abel Martins");
  ClickTitle(kNome);
  ClickSearchBox();
  Type("a");
  EXPECT_EQ(Rows(), "[Abel Martins] abigail Ana Paula Souza");
  EXPECT_EQ(Table().IndexFieldNames(), "Nome");
}

}  // namespace
}  // namespace cadastro::test
