// import: a file is taken whole or not at all. Refused files leave the
// register's bytes exactly as they were, and every problem is told.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "FieldText.h"
#include "Tool.h"
#include "ToolRun.h"

namespace cadastro::test {
namespace {

// Feeds CSV text to the import command and checks the status, both outputs and the register, byte
// for byte where nothing may be written. ImportCsv writes the text to a file and hands it to
// ImportFile, which runs the tool and lets Shortened cut the paths in its messages; Clients reads
// the result back through an export. The fixture starts each test with a single client, and loops
// over accepted files call SetUp again so that no case sees the clients of the one before. One
// test must act in the middle of a run, so it calls RunTool itself with WatchedStream buffers.
const std::string kTwenty = "12345678901234567890";
const std::string kEmoji = "\xF0\x9F\x98\x80";  // one character, four bytes

// Counts copies, not bytes: twenty times "\xC3\xA3" is 20 characters in 40 bytes, which is how the
// tests tell a limit in characters from one in bytes.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An output stream that runs `action` once, at the moment the text written
// to it first holds `trigger`: a test acts at a known point of a command's
// run, as a person watching the terminal would.
class WatchedStream : public std::streambuf {
 public:
  // With an empty action the stream only collects text, and the trigger then has no effect.
  WatchedStream(std::string trigger, std::function<void()> action)
      : trigger_(std::move(trigger)), action_(std::move(action)) {}
  const std::string& Text() const { return text_; }

 protected:
  // No buffer is ever set, so single characters arrive here and longer pieces in xsputn, at the
  // moment they are written. That is what lets the action run at a known point. not_eof turns even
  // an end-of-file argument into a value that reports success.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) Take(std::string(1, traits_type::to_char_type(c)));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Take(std::string(s, static_cast<size_t>(n)));
    // Reports the whole piece as written; a smaller number would put the ostream in a failed
    // state.
    return n;
  }

 private:
  void Take(const std::string& piece) {
    text_ += piece;
    // The search runs over all text so far, so a trigger split between two writes is still found.
    // The exchange empties action_ before the call, so it runs once, even if it should write to
    // this stream itself.
    if (action_ && text_.find(trigger_) != std::string::npos) std::exchange(action_, nullptr)();
  }
  std::string text_;
  std::string trigger_;
  // The action may refer to a test's local variables, so those must live as long as the stream is
  // written to.
  std::function<void()> action_;
};

class ImportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests also call SetUp in the middle of a loop, when the register already exists with a
    // case's clients in it. Removing it first makes each case start from the same single client.
    std::remove(registerFile_.c_str());
    WriteRegister(registerFile_, {{std::string("Carlos Lima"), std::string("Av. Brasil"), std::string("Recife")}});
  }
  ToolResult ImportCsv(const std::string& csv, const std::vector<std::string>& extra = {}) {
    // The file is overwritten on each call, so a test can import one text after another under the
    // same name.
    WriteFile(csvFile_, csv);
    return ImportFile(csvFile_, extra);
  }
  ToolResult ImportFile(const std::string& file, const std::vector<std::string>& extra = {}) {
    // The options follow the file name, after the command. The path is also passed to Shortened,
    // which has to know what to look for in the messages.
    std::vector<std::string> args{"--file", registerFile_, "import", file};
    args.insert(args.end(), extra.begin(), extra.end());
    return Shortened(RunToolWith(args), file);
  }
  // The file names in the messages are the ones given; shortened to the base.
  ToolResult Shortened(ToolResult result, const std::string& file) const {
    for (std::string* text : {&result.out, &result.err})
      for (const std::string& full : {file, registerFile_}) {
        // Both paths must hold a slash. Without one the base would equal the full path, and the
        // loop below would keep finding what it had just put in.
        const std::string base = full.substr(full.rfind('/') + 1);
        for (size_t at; (at = text->find(full)) != std::string::npos;) text->replace(at, full.size(), base);
      }
    return result;
  }
  // The visible clients, as CSV without the byte-order mark.
  std::string Clients() { return RunToolWith({"--file", registerFile_, "export", "--no-bom"}).out; }

  // Declared before the two paths, which are built from it when the fixture is made.
  ScratchFolder folder_;
  std::string registerFile_ = folder_.Path("cadastro.xml");
  std::string csvFile_ = folder_.Path("novos.csv");
};

// The header and the client SetUp writes, as exported. Tests append the rows they expect after it.
const std::string kFirstClient = "Nome,Emdereco,Cidade\r\nCarlos Lima,Av. Brasil,Recife\r\n";

TEST_F(ImportCommand, AcceptedFilesAddEveryClient) {
  // The expected rows are in the export's own form, whatever the file looked like: the register's
  // column order, commas, CRLF after each row. A line break inside a quoted value stays the bare
  // "\n" it was.
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> options;
    std::string added;  // the clients after the first, as exported
  } cases[] = {
      {"header in the register's order", "Nome,Emdereco,Cidade\nAna,Rua A,Lima\n", {}, "Ana,Rua A,Lima\r\n"},
      {"header in another order, case ignored", "cidade,NOME,Emdereco\r\nLima,Ana,Rua A\r\n", {},
       "Ana,Rua A,Lima\r\n"},
      {"accents and blanks ignored, Endereço taken for Emdereco",
       "\xEF\xBB\xBF N\xC3\x93ME ,Endere\xC3\xA7o,\xC2\xA0" "cidade\nAna,Rua A,\n", {}, "Ana,Rua A,\r\n"},
      {"Endereco, and a column mapped by the user", "Cliente,ENDERECO,Cidade\nAna,Rua A,Lima\n",
       {"--map", "cliente=Nome"}, "Ana,Rua A,Lima\r\n"},
      {"quoting", "Nome,Emdereco,Cidade\n\"Ana \"\"A\"\"\",\"Rua A, 12\",\"Linha\nDois\"\n", {},
       "\"Ana \"\"A\"\"\",\"Rua A, 12\",\"Linha\nDois\"\r\n"},
      {"exactly 20 characters, accents and emoji counted as one each",
       "Nome,Emdereco,Cidade\n" + kTwenty + "," + Repeat("\xC3\xA3", 20) + "," + Repeat(kEmoji, 20) + "\n", {},
       kTwenty + "," + Repeat("\xC3\xA3", 20) + "," + Repeat(kEmoji, 20) + "\r\n"},
      {"trailing blanks past 20 are dropped as the window drops them",
       "Nome,Emdereco,Cidade\n" + kTwenty + "   ,,\n", {}, kTwenty + ",,\r\n"},
      {"empty cells past the header's end", "Nome;Emdereco;Cidade\r\nAna;;;;\r\n", {}, "Ana,,\r\n"},
      {"an encoding and a separator given", "Nome|Emdereco|Cidade\nJo\xE3o|Rua|S\xE3o Paulo\n",
       {"--encoding", "ISO-8859-1", "--separator", "|"}, "Jo\xC3\xA3o,Rua,S\xC3\xA3o Paulo\r\n"},
  };
  for (const Case& c : cases) {
    // The accepted case before this one left its clients in the register, and an equal row would
    // now be skipped as a duplicate.
    SetUp();
    const ToolResult result = ImportCsv(c.csv, c.options);
    EXPECT_EQ(result.status, 0) << c.name << "\n" << result.err;
    // These files need no remark: one that is read with a reordered or mapped header must not draw
    // a note either.
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(Clients(), kFirstClient + c.added) << c.name;
  }
}

TEST_F(ImportCommand, RefusedFilesChangeNothingAndTellEveryProblem) {
  struct Case {
    const char* name;
    // A std::string because one case holds a NUL byte. Its length is given as 27, which is 21 for
    // the header line and 6 for the row; without it the text would end at the NUL.
    std::string csv;
    std::vector<std::string> options;
    // All of standard error, closing line included. Notes are not counted as problems: the file
    // with Telefone and without Cidade draws two messages but "1 problem".
    std::string err;
  } cases[] = {
      {"empty file", "", {},
       "line 1: the file is empty; its first row must name the columns Nome, Emdereco and Cidade\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"a column missing; an unknown one is only noted", "Nome,Endereco,Telefone\nAna,Rua A,5\n", {},
       "note: the column \"Telefone\" is not in the register: its values are left out (--strict "
       "refuses the file instead)\n"
       "line 1: the header does not name the column Cidade\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"an unknown column, strictly", "Nome,Emdereco,Cidade,CPF\nAna,Rua A,Lima,1\n", {"--strict"},
       "line 1: the column \"CPF\" is not a column of the register, whose columns are Nome, Emdereco "
       "and Cidade\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"a header that names no column is told in one line", "Name,Address,City,Phone,Mail,Notes\n", {},
       "line 1: the header names none of the register's columns Nome, Emdereco and Cidade; it holds "
       "\"Name\", \"Address\", \"City\", \"Phone\", \"Mail\" and 1 more. Name the columns in a row within the "
       "first 10 (or give the header's row with --header-row), or map yours with --map 'YOURS=COLUMN'\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"a column named twice", "Nome,Emdereco,Cidade,endere\xC3\xA7o\n", {},
       "line 1: the column Emdereco is named twice\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"the wrong separator given", "Nome;Emdereco;Cidade\nAna;Rua;Lima\n", {"--separator", ","},
       "line 1: the values seem separated by ';', not ',': use --separator ';'\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"too long, on the lines the file shows, quoted up to 40 characters",
       "Nome,Emdereco,Cidade\n\"Ana\nPaula\",,\nAna," + kTwenty + "1,x\n" + Repeat(kEmoji, 21) + ",,\nBia,," +
           Repeat("Lima ", 9) + "\n", {},
       "line 4: Emdereco \"" + kTwenty + "1\" has 21 characters, at most 20 (--shorten cuts such values)\n"
       "line 5: Nome \"" + Repeat(kEmoji, 21) + "\" has 21 characters, at most 20 (--shorten cuts such values)\n"
       "line 6: Cidade \"" + Repeat("Lima ", 8) + "\xE2\x80\xA6\" has 44 characters, at most 20 (--shorten cuts "
       "such values)\n"
       "Nothing imported: 3 problems in novos.csv; cadastro.xml is unchanged.\n"},
      {"not UTF-8 when UTF-8 is said", "Nome,Emdereco,Cidade\nJo\xE3o,Rua,Lima\n", {"--encoding", "utf8"},
       "line 2: Nome is not UTF-8 text (give the file's encoding with --encoding, or save it as CSV "
       "in UTF-8)\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"neither UTF-8 nor Windows-1252", "Nome,Emdereco,Cidade\nJo\xE3o,Rua,Lima\nAna\x81,,\n", {},
       "note: novos.csv is not UTF-8 text: read as Windows-1252 (--encoding names another encoding)\n"
       "line 3: the byte 0x81 is neither UTF-8 nor Windows-1252 text: give the file's encoding with "
       "--encoding (utf-8, utf-16 (utf-16le, utf-16be), windows-1252, iso-8859-1)\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"a NUL byte", std::string("Nome,Emdereco,Cidade\nA\0B,,\n", 27), {},
       "line 2: a NUL byte: this is not CSV text (if it is UTF-16 text without a byte-order mark, give "
       "--encoding utf-16le)\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"too few and too many values", "Nome,Emdereco,Cidade\nAna,Rua\nBia,Rua,Lima,extra\n", {},
       "line 2: 2 values, but the header names 3\n"
       "line 3: 4 values, but the header names 3\n"
       "Nothing imported: 2 problems in novos.csv; cadastro.xml is unchanged.\n"},
      {"broken quoting after good lines", "Nome,Emdereco,Cidade\nAna,Rua,Lima\n\"Bia\"x,,\n", {},
       "line 3: the quoting is broken: a quote inside a value that does not start with one, or "
       "text after a closing quote\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
      {"a message quotes only the start of a value, escaped",
       "Nome,Emdereco,Cidade,\x1b]0;" + std::string(200, 'x') + "\n", {"--strict"},
       "line 1: the column \"\\x1B]0;" + std::string(36, 'x') + "\xE2\x80\xA6\" is not a column of the "
       "register, whose columns are Nome, Emdereco and Cidade\n"
       "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n"},
  };
  // Read once for all cases. Each run must leave these bytes alone, so the loop needs no SetUp,
  // and a case that wrote something would show at its own check.
  const std::string before = ReadFile(registerFile_);
  for (const Case& c : cases) {
    const ToolResult result = ImportCsv(c.csv, c.options);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    // A refusal speaks on standard error alone, so a script that reads the output gets nothing.
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(ReadFile(registerFile_), before) << c.name;
  }
}

// The rows an office puts above its header (a title, a date, blank rows):
// the header is the first row within the first 10 that names two of the
// register's columns, or the one --header-row gives.
TEST_F(ImportCommand, FindsTheHeaderBelowTheRowsAboveIt) {
  const std::string title = "Clientes do escrit\xC3\xB3rio,,\n,,\n";
  const std::string list = "Nome,Emdereco,Cidade\nAna,Rua A,Lima\n";
  const std::string unchanged = "Nothing imported: 1 problem in novos.csv; cadastro.xml is unchanged.\n";
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> options;
    // Also chooses the last check of the loop: the added client for 0, the unchanged register for
    // the rest.
    int status;
    std::string err;
  } cases[] = {
      {"a title and a blank row", title + list, {}, 0,
       "line 3: taken as the header; the row above it is left out (--header-row takes another row)\n"},
      // The separator is the one with which the header names the columns,
      // not the one that splits the title most.
      {"a title with commas and a date, the values separated by ';', the header naming two columns",
       "Clientes de Recife, Natal e Lima\nem 03/01/2027\nNome;Endere\xC3\xA7o;Telefone;Cidade\nAna;Rua A;5;Lima\n",
       {}, 0,
       "line 3: taken as the header; the 2 rows above it are left out (--header-row takes another row)\n"
       "note: the column \"Telefone\" is not in the register: its values are left out (--strict refuses the file "
       "instead)\n"},
      {"a row naming one column is no header", "Nome do escrit\xC3\xB3rio,Nome\n" + list, {}, 0,
       "line 2: taken as the header; the row above it is left out (--header-row takes another row)\n"},
      {"the header given", title + list, {"--header-row", "3"}, 0,
       "line 3: taken as the header; the row above it is left out\n"},
      {"below blank lines only, past the rows searched", Repeat(",,\n", 11) + list, {}, 0, ""},
      {"below the rows searched, with --header-row", Repeat("T\xC3\xADtulo,,\n", 10) + list,
       {"--header-row", "11"}, 0, "line 11: taken as the header; the 10 rows above it are left out\n"},
      // The first row is judged as the header, in one line: none of the
      // clients' rows is told as wrong against it.
      {"below the rows searched", Repeat("T\xC3\xADtulo\n", 10) + list + "Bia,Rua B,Natal\n", {}, 1,
       "line 1: the header names none of the register's columns Nome, Emdereco and Cidade; it holds "
       "\"T\xC3\xADtulo\". Name the columns in a row within the first 10 (or give the header's row with "
       "--header-row), or map yours with --map 'YOURS=COLUMN'\n" + unchanged},
      {"a title and no header", "Clientes do escrit\xC3\xB3rio\nAna,Rua A,Lima\n", {}, 1,
       "line 1: the header names none of the register's columns Nome, Emdereco and Cidade; it holds "
       "\"Clientes do escrit\xC3\xB3rio\". Name the columns in a row within the first 10 (or give the header's "
       "row with --header-row), or map yours with --map 'YOURS=COLUMN'\n" + unchanged},
      {"the header given on an empty line", title + list, {"--header-row", "2"}, 1,
       "line 2: --header-row 2 takes this row for the header, but it holds no text\n" + unchanged},
      {"the header given past the end", title + list, {"--header-row", "9"}, 1,
       "line 9: --header-row 9 takes this row for the header, but the file ends before it\n" + unchanged},
  };
  for (const Case& c : cases) {
    SetUp();
    // Taken after SetUp in each round, since the register has just been written anew.
    const std::string before = ReadFile(registerFile_);
    const ToolResult result = ImportCsv(c.csv, c.options);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err, c.err) << c.name;
    // Each accepted case brings the same one client, whatever stands above its header, so a row of
    // the title taken for a client would show in this export.
    if (c.status == 0)
      EXPECT_EQ(Clients(), kFirstClient + "Ana,Rua A,Lima\r\n") << c.name;
    else
      EXPECT_EQ(ReadFile(registerFile_), before) << c.name;
  }
}

TEST_F(ImportCommand, TellsTheFirstTwentyProblemsThenHowManyMore) {
  std::string csv = "Nome,Emdereco,Cidade\n";
  for (int i = 0; i < 25; ++i) csv += "a,b\n";
  const ToolResult result = ImportCsv(csv);
  EXPECT_EQ(result.status, 1);
  std::string expected;
  for (int line = 2; line < 22; ++line) expected += "line " + std::to_string(line) + ": 2 values, but the header names 3\n";
  expected += "... and 5 more problems\nNothing imported: 25 problems in novos.csv; cadastro.xml is unchanged.\n";
  EXPECT_EQ(result.err, expected);
}

// Rows people's sheets hold that are no new client: empty ones, and the same
// client again, from the register or from higher up in the file.
TEST_F(ImportCommand, SkipsEmptyRowsAndDuplicates) {
  const std::string csv =
      "Nome,Emdereco,Cidade\n"
      ",,\n"
      "  ,\t, \n"
      "Carlos Lima,Av. Brasil,Recife\n"
      "Ana,Rua A,Lima\n"
      "Ana,Rua A   ,Lima\n"  // the same as stored: trailing blanks are dropped
      "Ana,Rua A,Natal\n";
  ToolResult result = ImportCsv(csv);
  EXPECT_EQ(result.status, 0) << result.err;
  // The register goes from 1 client to 3. The two empty rows are passed over without a word; only
  // the duplicates are counted and listed.
  EXPECT_EQ(result.out, "Added 2 clients from novos.csv to cadastro.xml (2 duplicates skipped); it holds 3 clients now.\n"
                        "Skipped as duplicates: lines 4 and 6.\n");
  EXPECT_EQ(Clients(), kFirstClient + "Ana,Rua A,Lima\r\nAna,Rua A,Natal\r\n");

  result = ImportCsv(csv);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "novos.csv holds no new clients (4 duplicates skipped; --keep-duplicates adds them): "
                        "nothing to import.\nSkipped as duplicates: lines 4, 5, 6 and 7.\n");

  // The option brings in the four rows with text, 3 + 4 = 7 clients. The empty rows stay out even
  // so.
  result = ImportCsv(csv, {"--keep-duplicates"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Added 4 clients from novos.csv to cadastro.xml; it holds 7 clients now.\n");
}

// An old sheet imported again after the desks have worked on the register:
// its rows equal to versions since changed or deleted would bring those back.
TEST_F(ImportCommand, RowsEqualToEarlierVersionsOfClientsAreSkipped) {
  {
    // The history is made directly on the table, in a block that ends before the tool opens the
    // file.
    Register reg = Register::Open(registerFile_);
    EngineTable& table = reg.Table();
    const ds_row ana = table.Insert({std::string("Ana"), std::string("Rua A"), std::string("Lima")});
    const ds_row bia = table.Insert({std::string("Bia"), std::string("Rua B"), std::string("Natal")});
    table.Modify(ana, {std::string("Ana"), std::string("Rua Nova"), std::string("Lima")});
    table.Delete(bia);
    // Changed, then changed back: the first version is current again.
    const ds_row eva = table.Insert({std::string("Eva"), std::string("Rua 1"), std::string("Rio")});
    // The inner call returns the row of the new version, and the second change has to start from
    // that one, not from eva. The versions are Rua 1, Rua 2, Rua 1.
    table.Modify(table.Modify(eva, {std::string("Eva"), std::string("Rua 2"), std::string("Rio")}),
                 {std::string("Eva"), std::string("Rua 1"), std::string("Rio")});
    // The changes reach the file only here; the import below reads the file.
    reg.Save();
  }
  const std::string csv =
      "Nome,Emdereco,Cidade\n"
      "Ana,Rua A,Lima\n"     // replaced
      "Bia,Rua B,Natal\n"    // deleted
      "Carlos Lima,Av. Brasil,Recife\n"
      "Dani,Rua D,Natal\n"
      "Ana,Rua Nova,Lima\n"
      "Ana,Rua A,Lima\n"
      "Eva,Rua 1,Rio\n"
      "Eva,Rua 2,Rio\n";
  ToolResult result = ImportCsv(csv);
  EXPECT_EQ(result.status, 0) << result.err;
  // Carlos, Ana and Eva are the current clients before the import; the deleted Bia is not counted,
  // so Dani makes 4.
  EXPECT_EQ(result.out, "Added 1 client from novos.csv to cadastro.xml (3 duplicates skipped; 4 rows match "
                        "earlier versions of clients); it holds 4 clients now.\n"
                        "Skipped as duplicates: lines 4, 6 and 8.\n"
                        "Skipped as earlier versions of clients: lines 2, 3, 7 and 9.\n");

  // The singular forms of the same message, and a dry run that has nothing to list: it says so in
  // the words of a real import.
  result = ImportCsv("Nome,Emdereco,Cidade\nBia,Rua B,Natal\n", {"--dry-run"});
  EXPECT_EQ(result.out, "novos.csv holds no new clients (1 row matches an earlier version of a client; "
                        "--keep-duplicates adds them): nothing to import.\n"
                        "Skipped as earlier versions of clients: line 2.\n");

  // All eight rows are added, the ones matching a deleted or changed client too, so 4 becomes 12.
  result = ImportCsv(csv, {"--keep-duplicates"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Added 8 clients from novos.csv to cadastro.xml; it holds 12 clients now.\n");
}

TEST_F(ImportCommand, ListsTheFirstTwentySkippedRowsThenHowManyMore) {
  const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\n" + Repeat("Ana,Rua A,Lima\n", 26), {"--dry-run"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Cut from the last "Skipped" with a capital, so the summary and the list of clients before it
  // are not compared here.
  EXPECT_EQ(result.out.substr(result.out.rfind("Skipped")),
            "Skipped as duplicates: lines 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22 and "
            "5 more.\n");
}

// A cut as a person would shorten the value: at a word boundary when one
// lies in the width's last third, and with nothing dangling at its end.
TEST_F(ImportCommand, ShortenCutsLongValuesAndListsEachCut) {
  // The first value has 21 characters. Its first 20 end in ", ", which is dropped too, so "Rua XV
  // de Novembro" is stored with 18. Where no boundary lies near the end, the cut falls at
  // character 20. The literals with "cias" are split because a hex escape takes in every hex digit
  // that follows, and c is one.
  struct Case {
    std::string value;
    std::string stored;
  } cases[] = {
      {"Rua XV de Novembro, 8", "Rua XV de Novembro"},
      {"Avenida Presidente Get\xC3\xBAlio Vargas 1500", "Avenida Presidente"},
      {"Jo\xC3\xA3o da Silva Sauro Pereira", "Jo\xC3\xA3o da Silva Sauro"},
      {"Rua das Flores - Centro", "Rua das Flores"},
      {"Travessa das Ac\xC3\xA1" "cias 12", "Travessa das Ac\xC3\xA1" "cias"},  // the cut is a boundary itself
      {"Rua Paralelep\xC3\xADpedos123", "Rua Paralelep\xC3\xADpedos1"},     // the only boundary is too far back
      {kTwenty + "xyz", kTwenty},
      {Repeat("\xC3\xA3", 20) + ", 8", Repeat("\xC3\xA3", 20)},
  };
  for (const Case& c : cases) {
    // Starts again from one client, so the export below holds this case's row alone after the
    // first.
    SetUp();
    // The value stands in quotes because some hold a comma, which would otherwise split them into
    // two columns.
    const std::string csv = "Nome,Emdereco,Cidade\nAna,\"" + c.value + "\",Rio\n";
    const ToolResult result = ImportCsv(csv, {"--shorten"});
    EXPECT_EQ(result.status, 0) << c.value << "\n" << result.err;
    // The export puts quotes around a value only when it holds a comma, while the message for a
    // cut quotes every value. The two expected texts therefore differ.
    const std::string shown = c.stored.find(',') == std::string::npos ? c.stored : "\"" + c.stored + "\"";
    // Both numbers are characters, not bytes: an accented letter takes two bytes in UTF-8 but
    // counts once.
    EXPECT_EQ(result.err, "line 2: Emdereco cut to " + std::to_string(CharacterCount(c.stored)) + " of its " +
                              std::to_string(CharacterCount(c.value)) + " characters: \"" + c.stored + "\"\n")
        << c.value;
    EXPECT_EQ(Clients(), kFirstClient + "Ana," + shown + ",Rio\r\n") << c.value;
  }
}

// The dry run lists each value as it will be stored, which the history then
// shows: trailing blanks dropped (a trailing tab kept), blanks only stored as
// nothing, a cut without the blank it would end in.
TEST_F(ImportCommand, WhatADryRunListsIsWhatIsStored) {
  // "Rua A \t" ends in a tab, so the blank before it is not a trailing one and both stay; " Rua B
  // " loses only its last blank. The long city is cut at "Rio de Janeiro e", 16 characters, the
  // last word boundary within 20.
  const std::string csv = "Nome,Emdereco,Cidade\nAna  ,\"Rua A \t\",   \nBia, Rua B ,Rio de Janeiro e Niter\xC3\xB3i\n";
  const ToolResult listed = ImportCsv(csv, {"--dry-run", "--shorten"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // A tab is printed as \t and an empty value as nothing between the bars, so each client takes
  // one line of the list.
  EXPECT_EQ(listed.out, "Would add 2 clients from novos.csv to cadastro.xml (nothing is written):\n"
                        "  line 2: Ana | Rua A \\t | \n"
                        "  line 3: Bia |  Rua B | Rio de Janeiro e\n");
  // The same text and options as the dry run, on a register that run left alone, so any difference
  // lies between listing and storing.
  ASSERT_EQ(ImportCsv(csv, {"--shorten"}).status, 0);
  const std::string history = RunToolWith({"--file", registerFile_, "history"}).out;
  // The searched texts repeat the values of the dry run's list, from the history's side.
  for (const char* version : {"added    Ana | Rua A \\t | \n", "added    Bia |  Rua B | Rio de Janeiro e\n"})
    EXPECT_NE(history.find(version), std::string::npos) << version << "\n" << history;
}

TEST_F(ImportCommand, DryRunListsWhatWouldBeAddedAndWritesNothing) {
  const std::string before = ReadFile(registerFile_);
  const ToolResult result =
      ImportCsv("Nome,Emdereco,Cidade\nAna,\"Rua\nA\",Lima\nBia,,\nBia,,\n", {"--dry-run"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Would add 2 clients from novos.csv to cadastro.xml, 1 duplicate skipped (nothing is "
                        "written):\n  line 2: Ana | Rua\\nA | Lima\n  line 4: Bia |  | \n"
                        "Skipped as duplicates: line 5.\n");
  // The summary alone would not prove it: the bytes have to be the ones from before the run.
  EXPECT_EQ(ReadFile(registerFile_), before);
}

// A file saved again between the check and the adding of its clients: the
// adding must take the very rows the check did, or nothing is imported. The
// file is edited in place at the moment the run shows it has checked it
// (the progress of the adding on a terminal, or the dry run's summary).
TEST_F(ImportCommand, AFileEditedBetweenItsTwoReadingsIsRefused) {
  std::string csv = "Nome,Emdereco,Cidade\n";
  // Grows the file to 1.5 MiB, over 30,000 rows of some 45 bytes each. "Cliente 9000,", where one
  // of the edits cuts the file, is thus well inside it.
  for (int i = 0; csv.size() < (3u << 19); ++i)
    csv += "Cliente " + std::to_string(i) + ",Rua Comprida 1234,Cidade Grande\n";
  // The inner lambda copies both texts, so the edit stays valid after the strings passed in here
  // are gone. `from` must occur in the file, since replace throws on a position of npos; the comma
  // in "Cliente 7," keeps it from matching client 70.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    return [=](std::string text) { return text.replace(text.find(from), from.size(), to); };
  };
  const std::string refused =
      "cadastro-tool: Nothing imported: novos.csv changed while it was being read, after it was checked; "
      "cadastro.xml is unchanged. Run the import again.\n";
  // A dry run has already printed its list when the change is noticed, so the message takes the
  // list back instead of speaking of an import.
  const std::string listedWrong = "cadastro-tool: novos.csv changed while it was being read: the list above is "
                                  "not what it holds now. Run the command again.\n";
  // One edit keeps the file's size, so comparing sizes would not be enough to notice it. Another
  // stops at a line's end, which leaves a file that is still correct CSV.
  struct Case {
    const char* name;
    std::function<std::string(std::string)> edit;
    bool dryRun;
    std::string err;  // the last line
  } cases[] = {
      {"a value changed, the size kept", replaced("Cliente 7,", "Clienta 7,"), false, refused},
      {"a row added", [](std::string text) { return text + "Nova,Rua,Lima\n"; }, false, refused},
      {"cut short at a line's end", [](std::string text) { return text.substr(0, text.find("Cliente 9000,")); },
       false, refused},
      {"a value made too long", replaced("Cliente 7,", "Cliente 7 de nome muito longo,"), false, refused},
      {"a row added, in a dry run", [](std::string text) { return text + "Nova,Rua,Lima\n"; }, true, listedWrong},
  };
  const std::string before = ReadFile(registerFile_);
  for (const Case& c : cases) {
    // Put back each time, because the case before edited the file in place.
    WriteFile(csvFile_, csv);
    std::vector<std::string> args{"--file", registerFile_, "import", csvFile_};
    if (c.dryRun) args.push_back("--dry-run");
    // Works from the original text and overwrites the file under the same name, while the tool is
    // still inside its run.
    const auto edit = [&] { WriteFile(csvFile_, c.edit(csv)); };
    // Only one of the two streams gets the edit. In a dry run it is the output, at the summary
    // that follows the check; otherwise it is the progress line on standard error that announces
    // the adding.
    WatchedStream out(c.dryRun ? "(nothing is written):" : "", c.dryRun ? edit : std::function<void()>());
    WatchedStream err(c.dryRun ? "" : "import: adding the clients of", c.dryRun ? std::function<void()>() : edit);
    std::ostream outStream(&out), errStream(&err);
    // The last argument makes the tool behave as on a terminal. Without it the progress line that
    // triggers the edit would not be written.
    const int status = RunTool(args, outStream, errStream, true);
    const ToolResult result = Shortened({status, out.Text(), err.Text()}, csvFile_);
    EXPECT_EQ(result.status, 1) << c.name << "\n" << result.out;
    // The progress lines come first on standard error. The message starts after the last ESC [ K,
    // the three bytes that clear the line.
    EXPECT_EQ(result.err.substr(result.err.rfind("\x1b[K") + 3), c.err) << c.name;
    EXPECT_EQ(ReadFile(registerFile_), before) << c.name;
  }
}

TEST_F(ImportCommand, EachClientIsLoggedAsAnInsert) {
  ASSERT_EQ(ImportCsv("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n").status, 0);
  // Version 1 is the client that SetUp wrote, so the first import gets #2. The name is given in
  // lower case and still finds Ana.
  EXPECT_EQ(RunToolWith({"--file", registerFile_, "history", "ana"}).out,
            "Ana\n  #2  added    Ana | Rua A | Lima\n");
}

TEST_F(ImportCommand, IntoAFolderWithoutARegisterCreatesOneWithTheImportedClientsOnly) {
  // The helpers read this path at each call, so from here on they work on a register that does not
  // exist yet. The one SetUp wrote lies under another name in the same folder and must not be
  // mixed in, which is why kFirstClient is missing from the expected export.
  registerFile_ = folder_.Path("novo.xml");
  const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Clients(), "Nome,Emdereco,Cidade\r\nAna,Rua A,Lima\r\n");
}

TEST_F(ImportCommand, ARegisterThatForbidsInsertsIsRefused) {
  // The table parameter the window honours by refusing every new row.
  std::string xml = ReadFile(registerFile_);
  const size_t params = xml.find("<params/>");
  // Fatal, because replace would throw on npos. The test depends on the register being written
  // with an empty params element.
  ASSERT_NE(params, std::string::npos);
  // The 9 is the length of "<params/>", so exactly the empty element gives way to the one with the
  // parameter.
  xml.replace(params, 9, "<params><param name=\"DISABLE_INSERTS\" boolean=\"true\"/></params>");
  WriteFile(registerFile_, xml);
  const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\nAna,Rua A,Lima\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cadastro-tool: cadastro.xml does not allow new clients (it was written with inserts "
                        "disabled): nothing imported\n");
  // Compared with the edited text, not the one SetUp wrote.
  EXPECT_EQ(ReadFile(registerFile_), xml);
}

// Files that are no CSV of clients at all are refused at their first bytes
// that show it, with one line; what lies beyond is never read.
TEST_F(ImportCommand, RefusesHostileFilesAtOnce) {
  const std::string huge = folder_.Path("huge.csv");
  struct Case {
    const char* name;
    std::string start;  // the file's first bytes; then zeros up to 2 GiB
    std::string err;
  } cases[] = {
      {"nothing but NUL bytes", "",
       "line 1: a NUL byte: this is not CSV text (if it is UTF-16 text without a byte-order mark, give "
       "--encoding utf-16le)\n"},
      {"a header, then NUL bytes", "Nome,Emdereco,Cidade\n",
       "line 2: a NUL byte: this is not CSV text (if it is UTF-16 text without a byte-order mark, give "
       "--encoding utf-16le)\n"},
      {"a header line that never ends", "Nome,Emdereco,Cidade" + std::string(70000, ','),
       "line 1: the line is longer than 64 KiB, far longer than a row of clients: this is not CSV text "
       "of clients\n"},
  };
  for (const Case& c : cases) {
    WriteFile(huge, c.start);
    // Extending a file this way fills it with zeros without writing them, so the 2 GiB cost little
    // disk space where sparse files are supported. The LL matters: 2 << 30 does not fit a 32-bit
    // int.
    ASSERT_EQ(truncate(huge.c_str(), 2LL << 30), 0);
    // Goes to ImportFile directly, since the file is already in place and ImportCsv would write
    // another.
    const ToolResult result = ImportFile(huge);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err, c.err + "Nothing imported: 1 problem in huge.csv; cadastro.xml is unchanged.\n") << c.name;
  }
}

TEST_F(ImportCommand, WrongOptionsAreUsageErrors) {
  // Each option is refused for its form or its value, with a message that repeats what was typed.
  // In --map the file's own column name stands on the left and the register's on the right, so
  // "Morada=Rua" fails because the register has no column Rua.
  struct Case {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--map", "Morada"}, "--map 'Morada': give it as HEADER=COLUMN, for example --map 'Morada=Emdereco'"},
      {{"--map", "Morada=Rua"}, "--map 'Morada=Rua': the register has no column Rua; its columns are Nome, "
                                "Emdereco and Cidade"},
      {{"--encoding", "ebcdic"}, "--encoding ebcdic: the tool reads utf-8, utf-16 (utf-16le, utf-16be), "
                                 "windows-1252, iso-8859-1"},
      {{"--separator", "::"}, "--separator ::: give one character, such as ';', or tab"},
      {{"--header-row", "0"}, "--header-row: Value 0 not in range 1 to 1048576"},
  };
  for (const Case& c : cases) {
    const ToolResult result = ImportCsv("Nome,Emdereco,Cidade\n", c.options);
    // Status 2 is for a wrong command line, 1 for a file that cannot be taken. The file here is
    // only a header, so the message can only be about the option.
    EXPECT_EQ(result.status, 2) << c.options[0];
    EXPECT_EQ(result.err, "cadastro-tool: " + c.message + "\nRun 'cadastro-tool --help' for how to use it.\n");
  }
}

TEST_F(ImportCommand, ShowsProgressOnATerminalForALargeFile) {
  std::string csv = "Nome,Emdereco,Cidade\n";
  // Grows the file to 3 MiB, enough for the check to show its progress.
  for (int i = 0; csv.size() < (3u << 20); ++i) csv += "Cliente " + std::to_string(i) + ",Rua Comprida 1234,Cidade Grande\n";
  WriteFile(csvFile_, csv);
  const ToolResult shown = RunToolWith({"--file", registerFile_, "import", csvFile_, "--dry-run"}, true);
  // Each update returns to the start of the line and clears it before writing, so the lines
  // replace one another. The full path is expected because this run does not pass through
  // Shortened.
  EXPECT_NE(shown.err.find("\r\x1b[Kimport: checking " + csvFile_ + "  "), std::string::npos) << shown.err;
  // The last four bytes are the carriage return and ESC [ K, so no half-finished progress line
  // stays before the shell's prompt.
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K") << "the line is cleared at the end";
  // The same command without a terminal: no progress and no control codes may get into a log or a
  // pipe.
  const ToolResult piped = RunToolWith({"--file", registerFile_, "import", csvFile_, "--dry-run"}, false);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace cadastro::test
