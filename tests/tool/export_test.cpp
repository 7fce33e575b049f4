// export: the clients as CSV, in stored order or the window's order, and a
// register carried out and back in without a change.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

std::optional<std::string> V(const char* text) { return std::string(text); }

class ExportCommand : public ::testing::Test {
 protected:
  ToolResult Export(std::vector<std::string> args) {
    args.insert(args.begin(), {"--file", registerFile_, "export"});
    return RunToolWith(args);
  }
  ScratchFolder folder_;
  std::string registerFile_ = folder_.Path("cadastro.xml");
};

TEST_F(ExportCommand, WritesRfc4180WithAByteOrderMark) {
  WriteRegister(registerFile_, {{V("Zé, o \"Grande\""), V("Rua\nNova"), V("Lima")},
                                {V(" Ana"), std::nullopt, V("")},
                                {V("Bia"), V("Rua A"), V("Natal")}});
  const ToolResult result = Export({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "\xEF\xBB\xBFNome,Emdereco,Cidade\r\n"
            "\"Zé, o \"\"Grande\"\"\",\"Rua\nNova\",Lima\r\n"
            "\" Ana\",,\r\n"
            "Bia,Rua A,Natal\r\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(ExportCommand, OrdersAsTheWindowOrders) {
  WriteRegister(registerFile_, {{V("bia"), V("1"), V("Óbidos")},
                                {V("Álvaro"), V("2"), V("natal")},
                                {V("Ana"), V("3"), V("Belém")},
                                {V("Carlos"), V("4"), V("Osasco")}});
  struct Case {
    std::vector<std::string> args;
    std::string names;
  } cases[] = {
      {{"--no-bom"}, "bia Álvaro Ana Carlos"},
      {{"--no-bom", "--order", "Nome"}, "Álvaro Ana bia Carlos"},
      {{"--no-bom", "--order", "cidade"}, "Ana Álvaro bia Carlos"},  // Belém natal Óbidos Osasco
  };
  for (const Case& c : cases) {
    const ToolResult result = Export(c.args);
    std::string names;
    size_t line = result.out.find("\r\n") + 2;
    while (line < result.out.size()) {
      names += (names.empty() ? "" : " ") + result.out.substr(line, result.out.find(',', line) - line);
      line = result.out.find("\r\n", line) + 2;
    }
    EXPECT_EQ(names, c.names) << c.args.back();
  }
}

TEST_F(ExportCommand, ToAFileSaysHowManyClients) {
  WriteRegister(registerFile_, {{V("Ana"), V("Rua A"), V("Lima")}});
  const std::string csv = folder_.Path("clientes.csv");
  const ToolResult result = Export({"-o", csv});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Exported 1 client to " + csv + ".\n");
  EXPECT_EQ(ReadFile(csv), "\xEF\xBB\xBFNome,Emdereco,Cidade\r\nAna,Rua A,Lima\r\n");
}

TEST_F(ExportCommand, ShowsDeletedAndReplacedRowsNoMore) {
  Register reg = Register::Open(registerFile_);
  const ds_row ana = reg.Table().Insert({V("Ana"), V("Rua A"), V("Lima")});
  const ds_row bia = reg.Table().Insert({V("Bia"), V("Rua B"), V("Natal")});
  reg.Table().Modify(ana, {V("Ana"), V("Rua Nova"), V("Lima")});
  reg.Table().Delete(bia);
  reg.Save();
  EXPECT_EQ(Export({"--no-bom"}).out, "Nome,Emdereco,Cidade\r\nAna,Rua Nova,Lima\r\n");
}

// Out to CSV and into a new register: the same clients, value for value,
// whatever they hold. (A client with no values at all is no row an import
// adds, so none is here.)
TEST_F(ExportCommand, RoundTripKeepsEveryValue) {
  const std::vector<RowValues> rows = {
      {V("João da Silva"), V("Rua das Flores, 12"), V("São Paulo")},
      {V("Ana \"Aninha\" Souza"), V("Linha 1\nLinha 2"), V("CRLF\r\nfim")},
      {V("  Blanks ahead"), V("tab\there"), V(",")},
      {V("\xF0\x9F\x98\x80 emoji"), V("Ç ñ ü ß 日本"), V("\"")},
      {V("Empty cells"), std::nullopt, std::nullopt},
      {V("12345678901234567890"), V("=1+1"), V("007")},
  };
  WriteRegister(registerFile_, rows);
  const std::string csv = folder_.Path("clientes.csv");
  ASSERT_EQ(Export({"-o", csv}).status, 0);

  const std::string copy = folder_.Path("copia.xml");
  const ToolResult imported = RunToolWith({"--file", copy, "import", csv});
  ASSERT_EQ(imported.status, 0) << imported.err;
  Register back = Register::Open(copy);
  ASSERT_EQ(back.Table().ViewCount(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    RowValues expected = rows[i];
    EXPECT_EQ(back.Values(back.Table().ViewRow(i)), expected) << "row " << i;
  }
  const std::string again = folder_.Path("de-novo.csv");
  ASSERT_EQ(RunToolWith({"--file", copy, "export", "-o", again}).status, 0);
  EXPECT_EQ(ReadFile(again), ReadFile(csv));
}

}  // namespace
}  // namespace cadastro::test
