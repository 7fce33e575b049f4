// export: the clients as CSV, in stored order or the window's order, and a
// register carried out and back in without a change.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

// V("") is a value that is there but empty, std::nullopt one that is not there at all; CSV writes
// both as an empty cell.
std::optional<std::string> V(const char* text) { return std::string(text); }

class ExportCommand : public ::testing::Test {
 protected:
  // Puts the register and the command ahead of the options, so a test passes only what follows
  // "export".
  ToolResult Export(std::vector<std::string> args) {
    args.insert(args.begin(), {"--file", registerFile_, "export"});
    return RunToolWith(args);
  }
  ScratchFolder folder_;
  // Built from folder_, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::string registerFile_ = folder_.Path("cadastro.xml");
};

TEST_F(ExportCommand, WritesRfc4180WithAByteOrderMark) {
  WriteRegister(registerFile_, {{V("Zé, o \"Grande\""), V("Rua\nNova"), V("Lima")},
                                {V(" Ana"), std::nullopt, V("")},
                                {V("Bia"), V("Rua A"), V("Natal")}});
  const ToolResult result = Export({});
  EXPECT_EQ(result.status, 0);
  // Quotes go round a value with a comma, a quote or a line feed, and round " Ana" because of its
  // leading blank; inner quotes are doubled and the line feed stays as it is. The null address and
  // the empty city both come out as nothing between separators. Rows end in CRLF, the last one
  // too.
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
  // Without --order the stored order stays. Case and accents do not count in the sort: by bytes,
  // "bia" would come after "Carlos" and "Álvaro" last of all. The column is found whatever the
  // case of its name, as "cidade" shows.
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
    // Starts after the header row. Each name is the text up to the first comma, which holds only
    // while no name here needs quoting. The loop ends because the last row has its CRLF too, which
    // puts line exactly at the end of the output.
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
  // With -o the CSV goes to the file, mark included, and standard output carries just this
  // sentence.
  EXPECT_EQ(result.out, "Exported 1 client to " + csv + ".\n");
  EXPECT_EQ(ReadFile(csv), "\xEF\xBB\xBFNome,Emdereco,Cidade\r\nAna,Rua A,Lima\r\n");
}

TEST_F(ExportCommand, ShowsDeletedAndReplacedRowsNoMore) {
  Register reg = Register::Open(registerFile_);
  const ds_row ana = reg.Table().Insert({V("Ana"), V("Rua A"), V("Lima")});
  const ds_row bia = reg.Table().Insert({V("Bia"), V("Rua B"), V("Natal")});
  // The file keeps the replaced and the deleted row beside the current one, so the export has to
  // pick out what is current. It reads the file, so Save must come before it.
  reg.Table().Modify(ana, {V("Ana"), V("Rua Nova"), V("Lima")});
  reg.Table().Delete(bia);
  reg.Save();
  EXPECT_EQ(Export({"--no-bom"}).out, "Nome,Emdereco,Cidade\r\nAna,Rua Nova,Lima\r\n");
}

// CSV for the spreadsheets an office has: Excel in Portuguese wants ';' and,
// in its older versions, Windows-1252.
TEST_F(ExportCommand, WritesTheSeparatorAndEncodingAskedFor) {
  WriteRegister(registerFile_, {{V("José; o 1º"), V("Rua A, 12"), V("São Paulo")},
                                {V("Œuvre €"), std::nullopt, V("Niterói")}});
  // A value is quoted only if it holds the separator in use: "José; o 1º" needs quotes with ';'
  // but not with tab, and "Rua A, 12" needs them with neither. Windows-1252 output has no
  // byte-order mark, even without --no-bom. Its bytes 0x8C for Œ and 0x80 for € are other
  // characters in ISO-8859-1, so they tell the two encodings apart.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--separator", ";"},
       "\xEF\xBB\xBFNome;Emdereco;Cidade\r\n\"José; o 1º\";Rua A, 12;São Paulo\r\nŒuvre €;;Niterói\r\n"},
      {{"--separator", "tab", "--no-bom"},
       "Nome\tEmdereco\tCidade\r\nJosé; o 1º\tRua A, 12\tSão Paulo\r\nŒuvre €\t\tNiterói\r\n"},
      {{"--separator", ";", "--encoding", "windows-1252"},
       "Nome;Emdereco;Cidade\r\n\"Jos\xE9; o 1\xBA\";Rua A, 12;S\xE3o Paulo\r\n\x8Cuvre \x80;;Niter\xF3i\r\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = Export(c.args);
    EXPECT_EQ(result.status, 0) << c.args.back() << result.err;
    EXPECT_EQ(result.out, c.out) << c.args.back();
  }
}

TEST_F(ExportCommand, RefusesValuesTheEncodingCannotHoldWithTheirLines) {
  WriteRegister(registerFile_, {{V("Ana"), V("Rua\nNova"), V("Lima")},
                                {V("Zoë 😀"), V("Rua B"), V("Cluj-Napoca ă")},
                                {V("Bia"), V("Rua C"), V("Natal")}});
  const std::string csv = folder_.Path("clientes.csv");
  const ToolResult result = Export({"--encoding", "cp1252", "-o", csv});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "line 4: Nome \"Zoë 😀\" holds \"😀\" (U+1F600), which Windows-1252 cannot hold\n"
            "line 4: Cidade \"Cluj-Napoca ă\" holds \"ă\" (U+0103), which Windows-1252 cannot hold\n"
            "cadastro-tool: Nothing exported: 2 values cannot be written in Windows-1252; export in UTF-8 "
            "(the default) or as XLSX to keep them\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(csv), "<missing>");
}

// Plain CSV holds every value exactly; asked to, it keeps spreadsheets from
// running a value as a formula.
TEST_F(ExportCommand, ProtectsFormulasOnlyWhenAsked) {
  WriteRegister(registerFile_, {{V("=1+1"), V("+55 11 5555"), V("-2")}, {V("@SUM(A1)"), V("a=b"), V("=\"x\",y")}});
  EXPECT_EQ(Export({"--no-bom"}).out,
            "Nome,Emdereco,Cidade\r\n=1+1,+55 11 5555,-2\r\n@SUM(A1),a=b,\"=\"\"x\"\",y\"\r\n");
  // Values that begin with =, +, - or @ get an apostrophe, the phone number and the negative
  // number too; "a=b" does not, as its sign is not first. In the last value the apostrophe goes
  // inside the quotes, so it is part of the value.
  EXPECT_EQ(Export({"--no-bom", "--protect-formulas"}).out,
            "Nome,Emdereco,Cidade\r\n'=1+1,'+55 11 5555,'-2\r\n'@SUM(A1),a=b,\"'=\"\"x\"\",y\"\r\n");
}

TEST_F(ExportCommand, ChoosesTheFormatByTheNameAndRefusesOthers) {
  WriteRegister(registerFile_, {{V("Ana"), V("Rua A"), V("Lima")}});
  // A name without an ending falls back to CSV, and --format overrules an ending the tool does not
  // know. In "--separator ::" the first colon is the value given and the second belongs to the
  // message.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-o", folder_.Path("clientes.pdf")}, 2,
       "cadastro-tool: -o " + folder_.Path("clientes.pdf") + ": cadastro-tool writes CSV (.csv), XLSX "
       "(.xlsx) and ODS (.ods), not .pdf; give the file one of these endings, or name the format with --format\n"
       "Run 'cadastro-tool --help' for how to use it.\n"},
      {{"-o", folder_.Path("clientes.txt"), "--format", "csv"}, 0, ""},
      {{"-o", folder_.Path("clientes")}, 0, ""},
      {{"-o", folder_.Path("c.xlsx"), "--separator", ";"}, 2,
       "cadastro-tool: --separator applies to CSV only\nRun 'cadastro-tool --help' for how to use it.\n"},
      {{"--separator", ":"}, 2,
       "cadastro-tool: --separator :: the tool writes ',' ';' or tab between values\nRun 'cadastro-tool --help' "
       "for how to use it.\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = Export(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[1];
    EXPECT_EQ(result.err, c.err) << c.args[1];
  }
  EXPECT_EQ(ReadFile(folder_.Path("clientes")), "\xEF\xBB\xBFNome,Emdereco,Cidade\r\nAna,Rua A,Lima\r\n");
  EXPECT_EQ(ReadFile(folder_.Path("clientes.pdf")), "<missing>");
}

// Out to CSV and into a new register: the same clients, value for value,
// whatever they hold. (A client with no values at all is no row an import
// adds, so none is here.)
TEST_F(ExportCommand, RoundTripKeepsEveryValue) {
  // Values keep to what an import takes unchanged: at most 20 characters and no blanks at the end.
  // Empty cells are std::nullopt here, since CSV cannot tell an empty string from no value.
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
  // Checked first and fatally, since the loop asks for a row at each index below rows.size().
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
