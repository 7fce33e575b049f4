// Only posts and deletions of stored rows reach the change log. Each case runs
// a mixed script on the sample data and compares the whole stored table (rows
// with their status, the log), the change count and the cursor at once.
#include <gtest/gtest.h>

#include "Packets.h"
#include "Script.h"
#include "TableState.h"

namespace cadastro {
namespace {

using test::OpenTable;

std::string State(TClientDataSet& ds) {
  return test::DescribePacket(ds.Data()) + "changes " + std::to_string(ds.ChangeCount()) + "\n" +
         test::Cursor(ds) + "\n";
}

const char* const kSample =
    "0 I Ana Souza|Rua das Flores 12|Recife\n"
    "1 IR Bia Lima|Av. Brasil 400|Santos\n"
    "2 I Caio Prado|Rua Augusta 9|Campinas\n"
    "3 ID Davi Reis|Rua Direita 1|Olinda\n"
    "4 I Eva Mota|Praca da Se 3|Salvador\n"
    "5 IM Bia Lima|Av. Paulista 1000|Sao Paulo\n";

TEST(ChangeLog, TheSampleDataOpensWithItsHistory) {
  OpenTable t(test::SamplePacket());
  EXPECT_EQ(State(t.ds()), std::string(kSample) +
                               "log: +0 +1 +2 +3 -3 +4 ~5<1\n"
                               "changes 7\n"
                               "browse 1/4 bof | [Ana Souza] Bia Lima Caio Prado Eva Mota\n");
}

TEST(ChangeLog, MixedSequences) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      // Nothing that is dropped is logged: an untouched edit, a cancelled
      // change, a new row dropped by a move or deleted before its post.
      {"Edit Next Edit Set:Nome=X Cancel Insert Next Insert Set:Nome=Y Delete Append Prior",
       "0 I Ana Souza|Rua das Flores 12|Recife\n"
       "1 IR Bia Lima|Av. Brasil 400|Santos\n"
       "2 I Caio Prado|Rua Augusta 9|Campinas\n"
       "3 ID Davi Reis|Rua Direita 1|Olinda\n"
       "4 I Eva Mota|Praca da Se 3|Salvador\n"
       "5 IM Bia Lima|Av. Paulista 1000|Sao Paulo\n"
       "log: +0 +1 +2 +3 -3 +4 ~5<1\n"
       "changes 7\n"
       "browse 2/4 | Ana Souza [Bia Lima] Caio Prado Eva Mota\n"},
      // A posted edit stores a new version and hides the old one, even with
      // nothing set; a second edit replaces that version in turn.
      {"Next Edit Post Edit Set:Cidade=Natal Post",
       "0 I Ana Souza|Rua das Flores 12|Recife\n"
       "1 IR Bia Lima|Av. Brasil 400|Santos\n"
       "2 I Caio Prado|Rua Augusta 9|Campinas\n"
       "3 ID Davi Reis|Rua Direita 1|Olinda\n"
       "4 I Eva Mota|Praca da Se 3|Salvador\n"
       "5 IMR Bia Lima|Av. Paulista 1000|Sao Paulo\n"
       "6 IMR Bia Lima|Av. Paulista 1000|Sao Paulo\n"
       "7 IM Bia Lima|Av. Paulista 1000|Natal\n"
       "log: +0 +1 +2 +3 -3 +4 ~5<1 ~6<5 ~7<6\n"
       "changes 9\n"
       "browse 2/4 | Ana Souza [Bia Lima] Caio Prado Eva Mota\n"},
      // Deletions keep the row stored; a new row posted untouched is all null.
      {"Last Delete First Delete Insert Post",
       "0 ID Ana Souza|Rua das Flores 12|Recife\n"
       "1 IR Bia Lima|Av. Brasil 400|Santos\n"
       "2 I Caio Prado|Rua Augusta 9|Campinas\n"
       "3 ID Davi Reis|Rua Direita 1|Olinda\n"
       "4 ID Eva Mota|Praca da Se 3|Salvador\n"
       "5 IM Bia Lima|Av. Paulista 1000|Sao Paulo\n"
       "6 I ~|~|~\n"
       "log: +0 +1 +2 +3 -3 +4 ~5<1 -4 -0 +6\n"
       "changes 10\n"
       "browse 3/3 | Bia Lima Caio Prado [_]\n"},
      // A pending change is posted by the command that finishes it, a
      // failing Refresh included.
      {"Next Next Edit Set:Emdereco=Rua_Nova Insert Set:Nome=Zeca Refresh Edit Set:Nome=Zeca_2 Check",
       "0 I Ana Souza|Rua das Flores 12|Recife\n"
       "1 IR Bia Lima|Av. Brasil 400|Santos\n"
       "2 IR Caio Prado|Rua Augusta 9|Campinas\n"
       "3 ID Davi Reis|Rua Direita 1|Olinda\n"
       "4 I Eva Mota|Praca da Se 3|Salvador\n"
       "5 IM Bia Lima|Av. Paulista 1000|Sao Paulo\n"
       "6 IM Caio Prado|Rua Nova|Campinas\n"
       "7 IR Zeca|~|~\n"
       "8 IM Zeca 2|~|~\n"
       "log: +0 +1 +2 +3 -3 +4 ~5<1 ~6<2 +7 ~8<7\n"
       "changes 10\n"
       "browse 5/5 | Ana Souza Bia Lima Caio Prado Eva Mota [Zeca 2]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    OpenTable t(test::SamplePacket());
    test::RunScript(t.ds(), c.script);
    EXPECT_EQ(State(t.ds()), c.expected);
  }
}

}  // namespace
}  // namespace cadastro
