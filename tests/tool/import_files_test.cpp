// import on the files offices have, made as the programs that wrote them make
// them (files/make_files.sh: iconv for Excel's encodings, LibreOffice Calc's
// own CSV export): each imports in one command, with at most the one option
// the tool's own message names, or is refused with the first line given.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

// Imports sample files of several formats and encodings from the folder CADASTRO_TOOL_TEST_FILES
// and checks what each one adds. Each case gets a fresh register with one client, runs the import
// with the case's options, and compares the status and the first line of standard error. An
// accepted file is then checked through an export, a refused one through the register's unchanged
// bytes. The paths in messages are cut to bare file names first, so the expected texts hold
// wherever the samples lie.
std::string File(const std::string& name) { return std::string(CADASTRO_TOOL_TEST_FILES) + "/" + name; }

// The same two clients come out of the titled CSV, XLSX and ODS and of the second sheet, so one
// text serves them all. The export quotes only the address with a comma in it.
const std::string kOfficeList = "Beatriz Rocha,\"Rua do Sol, 9\",Recife\r\nCarlos Pereira,Av. Atlântica 2,Natal\r\n";
// Shared by the XLSX and ODS cases. The message names the sheet to give; a later case passes it as
// "clientes", which shows that the sheet is found whatever the case of its letters.
const std::string kOnTheSecondSheet =
    "the sheet \"Resumo\" has no header (no row within its first 10 names the register's columns Nome, Emdereco "
    "and Cidade), but the sheet \"Clientes\" has one: give --sheet \"Clientes\"";

TEST(ImportFiles, FilesAsOfficeProgramsWriteThem) {
  // Some files stand here twice, first refused with a message that names an option, then accepted
  // with that option. long-value.csv is one: "Avenida das Américas1" has 21 characters and is
  // refused, and with --shorten it is stored as the 20 of "Avenida das Américas".
  struct Case {
    const char* file;
    std::vector<std::string> options;
    int status;
    std::string added;  // the clients after the register's own, as exported
    std::string err;    // the first line on standard error
  } cases[] = {
      {"excel-ptbr.csv", {}, 0,
       "João da Silva,\"Rua das Flores, 12\",São Paulo\r\n"
       "\"Maria \"\"Mari\"\" Souza\",Av. Atlântica; 2,Niterói\r\n"
       "José Araújo,,Curitiba\r\n",
       "note: excel-ptbr.csv is not UTF-8 text: read as Windows-1252 (--encoding names another encoding)"},
      {"excel-utf8.csv", {}, 0,
       "Beatriz Rocha,\"Rua do Sol, 9\",Recife\r\nCarlos Pereira,Av. Atlântica 2,Natal\r\n",
       "note: the column \"Telefone\" is not in the register: its values are left out (--strict refuses "
       "the file instead)"},
      {"excel-unicode.txt", {}, 0, "Luísa Fernandes,\"Rua Sete, 310\",Salvador\r\nZé 😀,,Belém\r\n", ""},
      {"utf16-no-mark.txt", {}, 1, "",
       "line 1: a NUL byte: this is not CSV text (if it is UTF-16 text without a byte-order mark, give "
       "--encoding utf-16le)"},
      {"utf16-no-mark.txt", {"--encoding", "utf-16le"}, 0, "Luísa Fernandes,\"Rua Sete, 310\",Salvador\r\n", ""},
      {"libreoffice.csv", {}, 0,
       "Luísa Fernandes,\"Rua Sete, 310\",Salvador\r\n\"Ana \"\"Aninha\"\" Lima\",Rua A,São Luís\r\n",
       "note: the column \"Telefone\" is not in the register: its values are left out (--strict refuses "
       "the file instead)"},
      {"libreoffice-1252.csv", {}, 0,
       "Luísa Fernandes,\"Rua Sete, 310\",Salvador\r\n\"Ana \"\"Aninha\"\" Lima\",Rua A,São Luís\r\n",
       "note: libreoffice-1252.csv is not UTF-8 text: read as Windows-1252 (--encoding names another "
       "encoding)"},
      {"google-sheets.csv", {}, 0,
       "Ana Paula Souza,\"Rua das Flores, 120\",São Paulo\r\n\"Pedro \"\"Pepe\"\" Alves\",\"Rua da Praia,\n45\","
       "Porto Alegre\r\n",
       ""},
      {"blank-and-duplicates.csv", {}, 0, "Ana,Rua A,Lima\r\n", ""},
      {"long-value.csv", {}, 1, "", "line 2: Emdereco \"Avenida das Américas1\" has 21 characters, at most 20 (--shorten cuts such "
       "values)"},
      {"long-value.csv", {"--shorten"}, 0, "Ana,Avenida das Américas,Rio de Janeiro\r\n",
       "line 2: Emdereco cut to 20 of its 21 characters: \"Avenida das Américas\""},
      {"english-header.csv", {}, 1, "",
       "line 1: the header names none of the register's columns Nome, Emdereco and Cidade; it holds "
       "\"Name\", \"Address\", \"City\". Name the columns in a row within the first 10 (or give the header's "
       "row with --header-row), or map yours with --map 'YOURS=COLUMN'"},
      // An office's list below its title, as a CSV, an XLSX and an ODS.
      {"titled.csv", {}, 0, kOfficeList,
       "note: titled.csv is not UTF-8 text: read as Windows-1252 (--encoding names another encoding)"},
      {"titled.xlsx", {}, 0, kOfficeList,
       "row 3: taken as the header; the row above it is left out (--header-row takes another row)"},
      {"titled.ods", {}, 0, kOfficeList,
       "row 3: taken as the header; the row above it is left out (--header-row takes another row)"},
      // The clients on the second sheet, a summary on the first.
      {"summary-first.xlsx", {}, 1, "", kOnTheSecondSheet},
      {"summary-first.ods", {}, 1, "", kOnTheSecondSheet},
      {"summary-first.ods", {"--sheet", "clientes"}, 0, kOfficeList,
       "note: the column \"Telefone\" is not in the register: its values are left out (--strict refuses the "
       "file instead)"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no client added by an earlier file can turn a later row into
    // a duplicate.
    ScratchFolder folder;
    const std::string reg = folder.Path("cadastro.xml");
    // One client is there beforehand, so the export also shows that an import adds to the register
    // and replaces nothing.
    WriteRegister(reg, {{std::string("Carlos Lima"), std::string("Av. Brasil"), std::string("Recife")}});
    const std::string before = ReadFile(reg);
    std::vector<std::string> args{"--file", reg, "import", File(c.file)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult result = RunToolWith(args);
    // File("") is the samples' folder with its final slash. Each pass removes one occurrence, so a
    // message that names the file twice is cut in both places and the loop ends.
    for (size_t at; (at = result.err.find(File(""))) != std::string::npos;) result.err.erase(at, File("").size());
    // Only the first option goes into the label; it tells apart the two runs of a file that is
    // tried with and without one.
    const std::string label = c.file + (c.options.empty() ? "" : " " + c.options[0]);
    EXPECT_EQ(result.status, c.status) << label << "\n" << result.err;
    // With nothing on standard error, find gives npos and substr the empty string, which matches
    // an empty err. Later lines, such as further notes, are not compared here.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.err) << label;
    if (c.status != 0) {
      EXPECT_EQ(ReadFile(reg), before) << label;
      // A refused file has nothing added to compare; its check is the unchanged register above.
      continue;
    }
    // The header and the first client are written out here, so `added` holds just the rows that
    // the file brought.
    EXPECT_EQ(RunToolWith({"--file", reg, "export", "--no-bom"}).out,
              "Nome,Emdereco,Cidade\r\nCarlos Lima,Av. Brasil,Recife\r\n" + c.added)
        << label;
  }
}

}  // namespace
}  // namespace cadastro::test
