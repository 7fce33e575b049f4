// The command line: help and version, and wrong usage told with status 2
// before anything is read or written.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

// Only the start of each output is compared, so the option lists and the version number can change
// without breaking the test.
TEST(Usage, HelpAndVersionEndWithStatusZero) {
  struct Case {
    std::vector<std::string> args;
    std::string begins;
  } cases[] = {
      {{"--help"}, "Reads and writes the client register of Cadastro"},
      {{"export", "--help"}, "Write the current clients as CSV, XLSX or ODS\nUsage: cadastro-tool export"},
      {{"import", "--help"}, "Add the clients of a CSV, XLSX or ODS file\nUsage: cadastro-tool import"},
      {{"history", "-h"}, "Show every version of clients, from the change log\nUsage: cadastro-tool history"},
      {{"check", "--help"}, "Read the register as the window would"},
      {{"--version"}, "cadastro-tool "},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunToolWith(c.args);
    // The label reads the first argument, so every case here needs at least one.
    EXPECT_EQ(result.status, 0) << c.args[0];
    // Output shorter than `begins` gives a shorter substring and fails the comparison without
    // throwing.
    EXPECT_EQ(result.out.substr(0, c.begins.size()), c.begins) << result.out;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_NE(RunToolWith({"--help"}).out.find("Exit status:\n  0  done\n  1  refused or failed"),
            std::string::npos);
}

TEST(Usage, WrongUsageEndsWithStatusTwo) {
  ScratchFolder folder;
  const std::string file = folder.Path("cadastro.xml");
  // A readable register with one client, so that a refusal comes from the arguments and not from a
  // missing file.
  WriteRegister(file, {{std::string("Ana"), std::nullopt, std::nullopt}});
  const std::string before = ReadFile(file);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "A subcommand is required"},
      {{"print"}, "print is not a command; the commands are export, import, history, check, erase, init, push, pull and send"},
      {{"import"}, "FILE is required"},
      {{"export", "--format", "pdf"}, "--format: pdf not in {csv,xlsx,ods}"},
      {{"export", "--format", "xlsx"}, "an XLSX workbook is written to a file: give it with -o FILE"},
      {{"export", "--order", "Telefone"}, "--order Telefone: the register has no such column"},
      {{"export", "-o", file}, "-o " + file + " is the register itself; give the export another name"},
      {{"check", "--sem-isto"}, "The following argument was not expected: --sem-isto"},
  };
  for (const Case& c : cases) {
    // `--file` goes ahead of every case, so the empty case tests a missing command with an option
    // present, not a bare call.
    std::vector<std::string> args{"--file", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult result = RunToolWith(args);
    // Calling back() on an empty vector is undefined, hence the separate label. Otherwise the last
    // argument names the case, such as "pdf".
    const std::string label = c.args.empty() ? "(nothing)" : c.args.back();
    EXPECT_EQ(result.status, 2) << label;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << label << ": " << result.err;
    EXPECT_NE(result.err.find("Run 'cadastro-tool --help' for how to use it."), std::string::npos) << label;
    EXPECT_EQ(result.out, "") << label;
  }
  // Compared once after all cases; the `-o` case naming the register itself is the one most likely
  // to change these bytes.
  EXPECT_EQ(ReadFile(file), before);
}

// Complements the test above, where `--file` comes before the command.
TEST(Usage, TheFileOptionMayFollowTheCommand) {
  ScratchFolder folder;
  const std::string file = folder.Path("outro.xml");
  WriteRegister(file, {{std::string("Ana"), std::nullopt, std::nullopt}});
  const ToolResult result = RunToolWith({"export", "--no-bom", "--file", file});
  EXPECT_EQ(result.status, 0) << result.err;
  // The whole output is compared, so `--no-bom` is needed for it to begin at the header. The two
  // null fields come out empty, giving "Ana,,".
  EXPECT_EQ(result.out, "Nome,Emdereco,Cidade\r\nAna,,\r\n");
}

}  // namespace
}  // namespace cadastro::test
