// import of XLSX and ODS files: the same checks and messages as for CSV,
// told by the sheet's row, and the tool's own exports read back unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

std::optional<std::string> V(const char* text) { return std::string(text); }

std::string Fixture(const std::string& name) { return std::string(CADASTRO_SHEET_FIXTURES) + "/" + name; }

class SheetImport : public ::testing::Test {
 protected:
  ToolResult Import(const std::string& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--file", registerFile_, "import", file};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunToolWith(args);
  }
  std::string Clients(const std::string& file) { return RunToolWith({"--file", file, "export", "--no-bom"}).out; }

  ScratchFolder folder_;
  std::string registerFile_ = folder_.Path("cadastro.xml");
};

// The XLSX export writes inline strings with libxlsxwriter; the ODS export
// writes spaces, tabs and line breaks in the format's own elements.
TEST_F(SheetImport, ExportedWorkbooksComeBackUnchanged) {
  const std::string source = folder_.Path("source.xml");
  WriteRegister(source, {{V("  Zé, o \"Grande\""), V("Rua\nNova  12"), V("=1+1")},
                         {V("Ana"), std::nullopt, V("007")},
                         {V("a\tb"), V("<&>"), V("\xF0\x9F\x98\x80 Belém")}});
  for (const char* name : {"clientes.xlsx", "clientes.ods"}) {
    SCOPED_TRACE(name);
    std::remove(registerFile_.c_str());
    ASSERT_EQ(RunToolWith({"--file", source, "export", "-o", folder_.Path(name)}).status, 0);
    const ToolResult imported = Import(folder_.Path(name));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(Clients(registerFile_), Clients(source));
  }
}

// A header as people write it (Endereço, an extra Telefone), numbers and
// dates as the sheet shows them, a merged area and an empty row, as openpyxl
// and LibreOffice save them.
TEST_F(SheetImport, TakesTheSheetsAsTheirProgramsSaveThem) {
  setenv("LC_ALL", "C.UTF-8", 1);  // numbers shown as on an English desktop
  for (const char* name : {"openpyxl.xlsx", "libreoffice.xlsx", "libreoffice.ods"}) {
    SCOPED_TRACE(name);
    std::remove(registerFile_.c_str());
    const ToolResult result = Import(Fixture(name));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "note: the column \"Telefone\" is not in the register: its values are left out (--strict refuses "
              "the file instead)\n");
    EXPECT_EQ(Clients(registerFile_),
              "Nome,Emdereco,Cidade\r\n"
              "Ana Souza,\"Rua das Flores, 120\",São Paulo\r\n"
              "Bruno Lima,250,Niterói\r\n"
              "Carla Dias,Av. Brasil 1500,\r\n"
              "Davi Rocha,15/03/2024,Recife\r\n"
              "Eva Prado,\"1,234.50\",Natal\r\n"
              "Fábio Reis,25%,\"  Belém\"\r\n"
              "Gil,00123,\r\n");
  }
  unsetenv("LC_ALL");
}

TEST_F(SheetImport, ProblemsAreToldByTheSheetsRow) {
  WriteRegister(registerFile_, {{V("Carlos"), V("Av. Brasil"), V("Recife")}});
  const std::string before = ReadFile(registerFile_);
  for (const char* name : {"long-name.ods", "long-name.xlsx"}) {
    SCOPED_TRACE(name);
    const ToolResult result = Import(Fixture(name));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "row 4: Nome \"Nome de vinte e um ch\" has 21 characters, at most 20 (--shorten cuts such "
                          "values)\nNothing imported: 1 problem in " +
                              Fixture(name) + "; " + registerFile_ + " is unchanged.\n");
    EXPECT_EQ(ReadFile(registerFile_), before);
  }
}

TEST_F(SheetImport, ReadsTheSheetNamedAndListsWhatItWouldAdd) {
  const ToolResult result = Import(Fixture("libreoffice.ods"), {"--sheet", "Outra", "--dry-run"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Would add 1 client from " + Fixture("libreoffice.ods") + " to " + registerFile_ +
                            " (nothing is written):\n  row 2: Hugo | Rua B | Lima\n");
  const ToolResult csv = Import(folder_.Path("novos.csv"), {"--sheet", "Outra"});
  EXPECT_EQ(csv.status, 2);
  EXPECT_NE(csv.err.find("--sheet applies to XLSX and ODS files only"), std::string::npos);
}

}  // namespace
}  // namespace cadastro::test
