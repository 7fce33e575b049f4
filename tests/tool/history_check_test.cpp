// history and check: what the change log says about each client, and the data
// file read as the window reads it.
#include <gtest/gtest.h>

#include "ClientDataSet.h"
#include "Exceptions.h"
#include "ToolRun.h"

namespace cadastro::test {
namespace {

std::optional<std::string> V(const char* text) { return std::string(text); }

class HistoryAndCheck : public ::testing::Test {
 protected:
  // Ana: stored, changed twice, deleted. João: added, renamed to Jonas.
  // Bia: added and left alone.
  void WriteStory() {
    // Log entries are numbered in the order of these calls, 1 to 7, and the tests expect those
    // numbers; a call moved or added here changes them. The stories are interleaved, so one
    // client's entries are not consecutive.
    Register reg = Register::Open(registerFile_);
    EngineTable& t = reg.Table();
    const ds_row ana = t.Insert({V("Ana"), V("Rua A"), V("Lima")});
    const ds_row joao = t.Insert({V("João"), V("Rua J"), V("Natal")});
    t.Insert({V("Bia"), V("Rua B"), V("Belém")});
    // Modify returns the row of the new version, and the next change has to start from that one:
    // ana, then ana2, then ana3.
    const ds_row ana2 = t.Modify(ana, {V("Ana"), V("Rua B"), V("Lima")});
    t.Modify(joao, {V("Jonas"), V("Rua J"), V("Natal")});
    const ds_row ana3 = t.Modify(ana2, {V("Ana Maria"), V("Rua B"), V("Recife")});
    t.Delete(ana3);
    reg.Save();
  }
  ToolResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--file", registerFile_});
    return RunToolWith(args);
  }
  ScratchFolder folder_;
  std::string registerFile_ = folder_.Path("cadastro.xml");
};

// A value imported from anywhere may hold an escape sequence: the terminal
// gets it escaped, never raw, in the name line and in the versions.
TEST_F(HistoryAndCheck, HistoryShowsControlCharactersEscaped) {
  // The last literal is split after \x9B because the '3' that follows would be read as part of the
  // hex escape.
  WriteRegister(registerFile_, {{V("Eve\x1b]0;owned\x07"), V("Rua\tA\r\n"), V("\xC2\x9B" "31m\x7F")}});
  const ToolResult result = Tool({"history", "eve"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Eve\\x1B]0;owned\\x07\n"
            "  #1  added    Eve\\x1B]0;owned\\x07 | Rua\\tA\\r\\n | \\u009B31m\\x7F\n");
}

TEST_F(HistoryAndCheck, HistoryShowsEveryVersionOldestFirst) {
  WriteStory();
  // The heading is the client's latest name, and the delete entry repeats the values it had last.
  // A name that matches nobody is an answer, not an error, so its status is 0 as well.
  struct Case {
    std::string name;
    std::string out;
  } cases[] = {
      {"ana",
       "Ana Maria (deleted)\n"
       "  #1  added    Ana | Rua A | Lima\n"
       "  #4  changed  Ana | Rua B | Lima\n"
       "  #6  changed  Ana Maria | Rua B | Recife\n"
       "  #7  deleted  Ana Maria | Rua B | Recife\n"},
      {"JOAO",  // case and accents ignored; found by a name it no longer has
       "Jonas\n"
       "  #2  added    João | Rua J | Natal\n"
       "  #5  changed  Jonas | Rua J | Natal\n"},
      {"x", "No client's name begins with \"x\".\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = Tool({"history", c.name});
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
  }
  const ToolResult all = Tool({"history"});
  EXPECT_EQ(all.out.substr(0, all.out.find('\n')), "Ana Maria (deleted)");
  // Without a name the clients are listed one after the other, with an empty line between them.
  EXPECT_NE(all.out.find("\n\nBia\n  #3  added    Bia | Rua B | Belém\n"), std::string::npos) << all.out;
}

TEST_F(HistoryAndCheck, CheckTellsWhatTheFileHolds) {
  WriteStory();
  const ToolResult result = Tool({"check"});
  EXPECT_EQ(result.status, 0);
  // Three adds and three changes make six stored rows; a delete makes a log entry but no row,
  // hence seven entries. Jonas and Bia are current; two versions of Ana and one of João were
  // replaced.
  EXPECT_EQ(result.out, registerFile_ + ": a register the window opens\n"
                        "  clients:      2\n"
                        "  stored rows:  6 (2 current, 3 replaced by a later version, 1 deleted)\n"
                        "  log entries:  7 (3 added, 3 changed, 1 deleted)\n"
                        "  columns:      Nome (20), Emdereco (20), Cidade (20)\n");
}

// The message the window's table gives when it opens the file.
std::string WindowMessage(const std::string& file) {
  // Gives the text of the table's own exception, or a marker in brackets that the caller must
  // check for before comparing.
  TClientDataSet table(nullptr);
  table.SetFileName(file);
  try {
    table.Open();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(the window opens it)";
}

TEST_F(HistoryAndCheck, CheckRefusesWhatTheWindowRefusesWithItsMessage) {
  WriteStory();
  const std::string healthy = ReadFile(registerFile_);
  // The picture is built with its length, 16, because its bytes hold NULs, at which a plain
  // literal would end.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", healthy.substr(0, healthy.size() / 2)},
      {"cut by one byte", healthy.substr(0, healthy.size() - 2)},
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"another program's XML", "<?xml version=\"1.0\"?>\n<svg width=\"10\"/>\n"},
      {"a text file", "Nome,Emdereco,Cidade\nAna,Rua A,Lima\n"},
  };
  for (const Case& c : cases) {
    WriteFile(registerFile_, c.bytes);
    // The expected text is asked of the window's table on the same bytes, not written out here, so
    // the two must agree whatever the wording. The ASSERT stops at a case the table opens, for
    // which there is no message to compare.
    const std::string message = WindowMessage(registerFile_);
    ASSERT_NE(message, "(the window opens it)") << c.name;
    const ToolResult result = Tool({"check"});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err, "cadastro-tool: " + message + "\n") << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(ReadFile(registerFile_), c.bytes) << c.name;
  }
}

TEST_F(HistoryAndCheck, AMissingOrEmptyFileIsNoRegister) {
  // The fixture only names the file, so at this point it does not exist.
  const ToolResult missing = Tool({"check"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cadastro-tool: " + registerFile_ +
                             " does not exist: the window would start from its sample clients.\n");
  WriteFile(registerFile_, "");
  const ToolResult exported = Tool({"export"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, "cadastro-tool: " + registerFile_ + " is empty: it holds no register yet.\n");
  EXPECT_EQ(ReadFile(registerFile_), "");
}

}  // namespace
}  // namespace cadastro::test
