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

// A row repeated twice holds the same client twice, whether the duplicates
// are skipped or kept, as LibreOffice writes a sheet formatted to its last
// column (each row ending in one empty cell repeated to column XFD).
TEST_F(SheetImport, ARepeatedRowCountsAsManyRowsAsItStandsFor) {
  const std::string file = Fixture("repeated.ods");
  const auto firstLine = [](const std::string& out) { return out.substr(0, out.find_first_of(";\n")); };
  const ToolResult kept = Import(file, {"--keep-duplicates", "--dry-run"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(firstLine(kept.out),
            "Would add 4 clients from " + file + " to " + registerFile_ + " (nothing is written):");
  EXPECT_NE(kept.out.find("row 4: C | D"), std::string::npos) << kept.out;
  const ToolResult skipped = Import(file);
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_EQ(firstLine(skipped.out), "Added 1 client from " + file + " to " + registerFile_ + " (3 duplicates skipped)");
}

// A value right of the header's last cell (under the second column of a
// merged header cell) is left out with the note the CSV of the same sheet
// gets, or, with --strict, refuses the file as that CSV does.
TEST_F(SheetImport, AValueRightOfTheHeaderIsLeftOutAsInTheSheetsCsv) {
  const std::string workbook = Fixture("merged-header.xlsx");
  const std::string csv = Fixture("merged-header.xlsx.en.csv");
  const ToolResult fromCsv = Import(csv);
  ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
  const std::string clients = Clients(registerFile_);
  std::remove(registerFile_.c_str());
  const ToolResult fromSheet = Import(workbook);
  EXPECT_EQ(fromSheet.status, 0) << fromSheet.err;
  EXPECT_EQ(fromSheet.err, fromCsv.err);
  EXPECT_NE(fromSheet.err.find("note: column 5 has no name: its values are left out"), std::string::npos)
      << fromSheet.err;
  EXPECT_EQ(Clients(registerFile_), clients);

  std::remove(registerFile_.c_str());
  const ToolResult strict = Import(workbook, {"--strict"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("row 2: column 5 has no name, and the register's columns are"), std::string::npos)
      << strict.err;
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
