// The value rules of a column and the field objects built from the columns
// recorded in the data.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "Field.h"
#include "Packets.h"
#include "Script.h"
#include "TableState.h"

namespace cadastro {
namespace {

using test::OpenTable;

// Writes text through the field objects of a table, reads it back before and after posting, and
// then checks which field objects exist. Setting needs an edit or insert in progress; it cuts the
// text to the column's size and marks the row modified, while trailing blanks stay until the post.
// Opening builds the fields from the columns in the data, or from FieldDefs when there is no data,
// and closing removes them.
TEST(FieldValues, TheTextAColumnKeeps) {
  struct Case {
    const char* what;
    // A std::string because one case holds seven bytes with a NUL in the middle, and a plain C
    // string would end there.
    std::string text;
    // The size of 20 counts characters, not bytes: two emoji and 92 letters, 100 bytes in all, are
    // cut to the emoji and 18 letters, which is 26 bytes.
    std::string whileEditing;
    std::string stored;
  } cases[] = {
      {"short", "Ana", "Ana", "Ana"},
      {"25 characters", "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"accented letters count as one", "São João da Boa Vista do Norte", "São João da Boa Vist",
       "São João da Boa Vist"},
      {"emoji count as one", std::string(25 * 4, 'x').replace(0, 8, "😀😀"),
       "😀😀" + std::string(18, 'x'), "😀😀" + std::string(18, 'x')},
      {"a NUL ends the text", std::string("abc\0def", 7), "abc", "abc"},
      {"invalid UTF-8 becomes U+FFFD", "a\xff" "b", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
      {"trailing blanks go when stored", "Rua A   ", "Rua A   ", "Rua A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenTable t(test::NamesPacket("A"));
    TField* nome = t.ds().FieldByName("Nome");
    t.ds().Edit();
    nome->SetAsString(c.text);
    EXPECT_EQ(nome->AsString(), c.whileEditing);
    t.ds().Post();
    EXPECT_EQ(nome->AsString(), c.stored);
    EXPECT_EQ(t.ds().DisplayText(0, 0), c.stored);
  }
}

TEST(FieldValues, SettingMarksTheRowModifiedEvenWithTheSameText) {
  OpenTable t(test::NamesPacket("A B"));
  t.ds().Edit();
  EXPECT_FALSE(t.ds().Modified());
  t.ds().FieldByName("Nome")->SetAsString("A");
  EXPECT_TRUE(t.ds().Modified());
  const int before = t.ds().ChangeCount();
  // Had the row counted as unmodified, leaving it would have cancelled the edit and ChangeCount
  // would have stayed the same.
  t.ds().Next();  // posts rather than cancels
  EXPECT_EQ(t.ds().ChangeCount(), before + 1);
}

TEST(FieldValues, ANewRowIsNullUntilSetAndNullReadsAsEmpty) {
  OpenTable t(test::NamesPacket("A"));
  t.ds().Insert();
  for (TField* f : t.ds().Fields()) {
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsString(), "");
  }
  t.ds().FieldByName("Cidade")->SetAsString("Natal");
  EXPECT_FALSE(t.ds().FieldByName("Cidade")->IsNull());
  EXPECT_TRUE(t.ds().FieldByName("Nome")->IsNull());
}

TEST(FieldValues, SettingOutsideEditChangesNothing) {
  OpenTable t(test::NamesPacket("A"));
  TField* nome = t.ds().FieldByName("Nome");
  try {
    nome->SetAsString("Z");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "ClientDataSet1: Dataset not in edit or insert mode");
  }
  EXPECT_EQ(nome->AsString(), "A");
  EXPECT_FALSE(t.ds().Modified());
  EXPECT_EQ(t.link->Take(), "");
}

TEST(Fields, AreBuiltFromTheColumnsRecordedInTheData) {
  OpenTable t(test::SamplePacket());
  std::string described;
  for (TField* f : t.ds().Fields())
    described += std::string(f->ClassName()) + " " + f->FieldName() + " " + std::to_string(f->Index()) +
                 " size " + std::to_string(f->Size()) + " width " + std::to_string(f->DisplayWidth()) +
                 " label " + f->DisplayName() + "\n";
  EXPECT_EQ(described,
            "TStringField Nome 0 size 20 width 20 label Nome\n"
            "TStringField Emdereco 1 size 20 width 20 label Emdereco\n"
            "TStringField Cidade 2 size 20 width 20 label Cidade\n");
  ASSERT_EQ(t.ds().FieldDefs().Count(), 3);
  EXPECT_EQ(t.ds().FieldDefs()[1].Name, "Emdereco");
  EXPECT_EQ(t.ds().FieldDefs()[1].Size, 20);
  EXPECT_EQ(t.ds().FieldDefs()[1].Attributes, static_cast<unsigned>(faUnNamed));
  // Names are matched without regard to case, and an unknown name gives a null pointer rather than
  // an exception.
  EXPECT_EQ(t.ds().FindField("CIDADE"), t.ds().Fields()[2]);
  EXPECT_EQ(t.ds().FindField("Telefone"), nullptr);
}

TEST(Fields, DataWithOtherColumnsOpensWithThoseColumns) {
  test::PacketBuilder b({{"Codigo", 5}, {"Descricao", 40}});
  // Five characters over the column's 40; the field reads back 40.
  b.Insert({"00001", std::string(45, 'd')});
  TClientDataSet ds(nullptr);
  // Defined before the data arrives and replaced by it at opening: the first definition then reads
  // Codigo, not Nome.
  ds.FieldDefs().Add({"Nome", TFieldType::ftString, 20, faUnNamed});
  ds.SetData(b.Render());
  ds.Open();
  ASSERT_EQ(ds.Fields().size(), 2u);
  EXPECT_EQ(ds.FieldDefs()[0].Name, "Codigo");
  EXPECT_EQ(ds.Fields()[1]->FieldName(), "Descricao");
  EXPECT_EQ(ds.Fields()[1]->DisplayWidth(), 40);
  EXPECT_EQ(ds.Fields()[1]->AsString(), std::string(40, 'd'));
  ds.Close();
  EXPECT_TRUE(ds.Fields().empty());
}

TEST(Fields, ATableWithoutDataOpensEmptyWithTheDefinedColumns) {
  TClientDataSet ds(nullptr);
  ds.SetName("ClientDataSet1");
  try {
    ds.Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "ClientDataSet1: Missing data provider or data packet");
  }
  EXPECT_FALSE(ds.Active());
  // The failed opening left the table closed but usable, so adding a column is enough for the next
  // Open to work.
  ds.FieldDefs().Add({"Nome", TFieldType::ftString, 20, faUnNamed});
  ds.Open();
  // With no rows there is no current one: the number is -1 of 0, and both ends are reached at
  // once.
  EXPECT_EQ(test::Cursor(ds), "browse -1/0 bof eof |");
  EXPECT_EQ(test::RunScript(ds, "Append Set:Nome=Ana Post"), "");
  EXPECT_EQ(test::Cursor(ds), "browse 1/1 | [Ana]");
}

}  // namespace
}  // namespace cadastro
