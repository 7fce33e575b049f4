// import: a file is taken whole or not at all. Refused files leave the
// register's bytes exactly as they were, and every problem is told.
#include <gtest/gtest.h>

#include <cstdio>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

const std::string kTwenty = "12345678901234567890";
const std::string kEmoji = "\xF0\x9F\x98\x80";  // one character, four bytes

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class ImportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(registerFile_.c_str());
    WriteRegister(registerFile_, {{std::string("Carlos Lima"), std::string("Av. Brasil"), std::string("Recife")}});
  }
  ToolResult ImportCsv(const std::string& csv, const std::vector<std::string>& extra = {}) {
    WriteFile(csvFile_, csv);
    std::vector<std::string> args{"--file", registerFile_, "import", csvFile_};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunToolWith(args);
  }
  // The visible clients, as CSV without the byte-order mark.
  std::string Clients() {
    return RunToolWith({"--file", registerFile_, "export", "--no-bom"}).out;
  }

  ScratchFolder folder_;
  std::string registerFile_ = folder_.Path("cadastro.xml");
  std::string csvFile_ = folder_.Path("novos.csv");
};

TEST_F(ImportCommand, AcceptedFilesAddEveryLine) {
  struct Case {
    const char* name;
    std::string csv;
    std::string added;  // the clients after the first, as exported
  } cases[] = {
      {"header in the register's order", "Nome,Emdereco,Cidade\nAna,Rua A,Lima\n", "Ana,Rua A,Lima\r\n"},
      {"header in another order, case ignored", "cidade,NOME,Emdereco\r\nLima,Ana,Rua A\r\n",
       "Ana,Rua A,Lima\r\n"},
      {"byte-order mark and blanks around header names",
       "\xEF\xBB\xBF Nome , Emdereco,Cidade\nAna,,\n", "Ana,,\r\n"},
      {"quoting", "Nome,Emdereco,Cidade\n\"Ana \"\"A\"\"\",\"Rua A, 12\",\"Linha\nDois\"\n",
       "\"Ana \"\"A\"\"\",\"Rua A, 12\",\"Linha\nDois\"\r\n"},
      {"exactly 20 characters, accents and emoji counted as one each",
       "Nome,Emdereco,Cidade\n" + kTwenty + "," + Repeat("\xC3\xA3", 20) + "," + Repeat(kEmoji, 20) + "\n",
       kTwenty + "," + Repeat("\xC3\xA3", 20) + "," + Repeat(kEmoji, 20) + "\r\n"},
      {"trailing blanks past 20 are dropped as the window drops them",
       "Nome,Emdereco,Cidade\n" + kTwenty + "   ,,\n", kTwenty + ",,\r\n"},
      {"a line of empty values is a client with empty cells", "Nome,Emdereco,Cidade\n,,\n", ",,\r\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    const ToolResult result = ImportCsv(c.csv);
    EXPECT_EQ(result.status, 0) << c.name << "\n" << result.err;
    EXPECT_EQ(Clients(), "Nome,Emdereco,Cidade\r\nCarlos Lima,Av. Brasil,Recife\r\n" + c.added) << c.name;
  }
}

TEST_F(ImportCommand, RefusedFilesChangeNothingAndTellEveryProblem) {
  struct Case {
    const char* name;
    std::string csv;
    std::string err;
  } cases[] = {
      {"empty file", "",
       "line 1: the file is empty; its first line must name the columns Nome, Emdereco and Cidade\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"a column missing and one unknown", "Nome,Endereco\nAna,Rua A\n",
       "line 1: \"Endereco\" is not a column of the register, whose columns are Nome, Emdereco and Cidade\n"
       "line 1: the header does not name the column Emdereco\n"
       "line 1: the header does not name the column Cidade\n"
       "Nothing imported: 3 problems in novos.csv; cadastro.xml is unchanged.\n"},
      {"a column named twice", "Nome,Emdereco,Cidade,nome\n",
       "line 1: the column Nome is named twice\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"one character over, on the lines the file shows",
       "Nome,Emdereco,Cidade\n\"Ana\nPaula\",,\nAna," + kTwenty + "1,x\n" + Repeat(kEmoji, 21) + ",,\n",
       "line 4: Emdereco has 21 characters, at most 20\n"
       "line 5: Nome has 21 characters, at most 20\n"
       "Nothing imported: 2 problems in novos.csv; cadastro.xml is unchanged.\n"},
      {"not UTF-8 (Latin-1 accents)", "Nome,Emdereco,Cidade\nJo\xE3o,Rua,S\xE3o Paulo\n",
       "line 2: Nome is not UTF-8 text (save the file as CSV in UTF-8)\n"
       "line 2: Cidade is not UTF-8 text (save the file as CSV in UTF-8)\n"
       "Nothing imported: 2 problems in novos.csv; cadastro.xml is unchanged.\n"},
      {"a NUL character", std::string("Nome,Emdereco,Cidade\nA\0B,,\n", 27),
       "line 2: Nome holds a NUL character\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"too few and too many values", "Nome,Emdereco,Cidade\nAna,Rua\nBia,Rua,Lima,extra\n",
       "line 2: 2 values, but the header names 3\n"
       "line 3: 4 values, but the header names 3\n"
       "Nothing imported: 2 problems in novos.csv; cadastro.xml is unchanged.\n"},
      {"broken quoting after good lines", "Nome,Emdereco,Cidade\nAna,Rua,Lima\n\"Bia\"x,,\n",
       "line 3: the quoting is broken: a quote inside a value that does not start with one, or "
       "text after a closing quote\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
  };
  const std::string before = ReadFile(registerFile_);
  for (const Case& c : cases) {
    const ToolResult result = ImportCsv(c.csv);
    EXPECT_EQ(result.status, 1) << c.name;
    // The file names in the messages are the ones given; shorten to the base.
    std::string err = result.err;
    for (const std::string& full : {csvFile_, registerFile_}) {
      const std::string base = full.substr(full.rfind('/') + 1);
      for (size_t at; (at = err.find(full)) != std::string::npos;) err.replace(at, full.size(), base);
    }
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(ReadFile(registerFile_), before) << c.name;
  }
}

TEST_F(ImportCommand, DryRunListsWhatWouldBeAddedAndWritesNothing) {
  const std::string before = ReadFile(registerFile_);
  const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\nAna,\"Rua\nA\",Lima\nBia,,\n", {"--dry-run"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Would add 2 clients from " + csvFile_ + " to " + registerFile_ +
                            " (nothing is written):\n  line 2: Ana | Rua\\nA | Lima\n  line 4: Bia |  | \n");
  EXPECT_EQ(ReadFile(registerFile_), before);
}

TEST_F(ImportCommand, EachClientIsLoggedAsAnInsert) {
  ASSERT_EQ(ImportCsv("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n").status, 0);
  EXPECT_EQ(RunToolWith({"--file", registerFile_, "history", "ana"}).out,
            "Ana\n  #2  added    Ana | Rua A | Lima\n");
}

TEST_F(ImportCommand, IntoAFolderWithoutARegisterCreatesOneWithTheImportedClientsOnly) {
  registerFile_ = folder_.Path("novo.xml");
  const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Clients(), "Nome,Emdereco,Cidade\r\nAna,Rua A,Lima\r\n");
}

TEST_F(ImportCommand, ARegisterThatForbidsInsertsIsRefused) {
  // The table parameter the window honours by refusing every new row.
  std::string xml = ReadFile(registerFile_);
  const size_t params = xml.find("<params/>");
  ASSERT_NE(params, std::string::npos);
  xml.replace(params, 9, "<params><param name=\"DISABLE_INSERTS\" boolean=\"true\"/></params>");
  WriteFile(registerFile_, xml);
  const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cadastro-tool: " + registerFile_ +
                            " does not allow new clients (it was written with inserts disabled): "
                            "nothing imported\n");
  EXPECT_EQ(ReadFile(registerFile_), xml);
}

TEST_F(ImportCommand, ShowsProgressOnATerminalForALargeFile) {
  std::string csv = "Nome,Emdereco,Cidade\n";
  while (csv.size() < (3u << 20)) csv += "Cliente Numero,Rua Comprida 1234,Cidade Grande\n";
  WriteFile(csvFile_, csv);
  const ToolResult shown = RunToolWith({"--file", registerFile_, "import", csvFile_, "--dry-run"}, true);
  EXPECT_NE(shown.err.find("\r\x1b[Kimport: checking " + csvFile_ + "  "), std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K") << "the line is cleared at the end";
  const ToolResult piped = RunToolWith({"--file", registerFile_, "import", csvFile_, "--dry-run"}, false);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace cadastro::test
