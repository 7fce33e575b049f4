// erase: a client's every stored version blanked for good, on request. The
// erased texts must be in no byte of any file in the register's folder, the
// other clients and the history must stay whole, and a listing, a dry run or
// a refusal must leave the file exactly as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "EraseStories.h"
#include "ToolRun.h"

namespace cadastro::test {
namespace {

// Runs the erase command on registers built in a scratch folder, then checks the exit status, the
// exact messages and the bytes left on disk. The fixture ties each run to one register file: a
// test writes that file, through Register or WriteRegister, runs the tool, and reads the folder
// back. Two tests also point XDG_STATE_HOME at a folder of their own; it must be set before the
// tool runs and unset right after, since the environment outlives the test. Standard error is
// mostly compared whole, so a warning too many fails as surely as one missing.
std::optional<std::string> V(const char* text) { return std::string(text); }

class Erase : public ::testing::Test {
 protected:
  ToolResult Tool(std::vector<std::string> args) {
    // The option goes before the command's name, so args must begin with the command, as in
    // {"erase", "sigrid", "--yes"}.
    args.insert(args.begin(), {"--file", registerFile_});
    return RunToolWith(args);
  }
  // Every file of the folder, whole, one after the other.
  std::string FolderBytes() const {
    // The order is whatever readdir gives, so the result is fit for searching only. Names with a
    // leading dot are read too, which matters because a journal's name starts with one.
    std::string all;
    DIR* dir = opendir(folder_.Path(".").c_str());
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        all += ReadFile(folder_.Path(entry->d_name));
    closedir(dir);
    return all;
  }
  // Must stay above registerFile_: members are initialised in the order they are declared, and the
  // path is built from the folder.
  ScratchFolder folder_;
  std::string registerFile_ = folder_.Path("cadastro.xml");
};

TEST_F(Erase, EveryVersionIsBlankedAndNothingElseChanges) {
  // The stories share one folder. A file that an earlier story leaves under another name is still
  // there for the later searches.
  for (const EraseStory& story : kEraseStories) {
    {
      // The inner block ends this Register before the tool opens the same file, so the run sees
      // only what Save put on disk.
      Register reg = Register::Open(registerFile_);
      story.write(reg.Table());
      reg.Save();
    }
    std::vector<std::string> args = {"erase"};
    args.insert(args.end(), story.args.begin(), story.args.end());
    const ToolResult erased = Tool(args);
    EXPECT_EQ(erased.status, 0) << story.what << ": " << erased.err;
    // story.record becomes part of the pattern, so its special characters count as regex syntax.
    // It must hold no capturing group of its own, or found[1] below would no longer be the file's
    // path.
    EXPECT_EQ(erased.err, "") << story.what;
    // The output is the record line alone: no erased text in it.
    const std::regex record("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [-+]\\d{4} " + story.record + " from (.*)\n");
    std::smatch found;
    // Fatal, because the next check uses the captured path. The match covers the whole output, and
    // "." takes no newline, so a second line of output fails here.
    ASSERT_TRUE(std::regex_match(erased.out, found, record)) << story.what << ": " << erased.out;
    // Compared by content, so the record may spell the path differently from registerFile_.
    EXPECT_EQ(ReadFile(found[1]), ReadFile(registerFile_)) << story.what << ": the record names another file";

    const std::string bytes = FolderBytes();
    for (const std::string& text : story.erased)
      EXPECT_EQ(bytes.find(text), std::string::npos) << story.what << ": " << text << " is still there";
    // The whole history is compared, which shows both the blanked versions and the others left as
    // they were.
    EXPECT_EQ(Tool({"history"}).out, story.history) << story.what;
    const ToolResult exported = Tool({"export", "--no-bom"});
    for (const std::string& text : story.erased)
      EXPECT_EQ(exported.out.find(text), std::string::npos) << story.what << ": exported " << text;
    const ToolResult check = Tool({"check"});
    EXPECT_EQ(check.status, 0) << story.what << ": " << check.err;
    EXPECT_NE(check.out.find(story.checked), std::string::npos) << story.what << ": " << check.out;
    // Without this the next story would open this register and add its clients to the ones already
    // there.
    std::remove(registerFile_.c_str());
  }
}

TEST_F(Erase, AListingADryRunOrARefusalWritesNothing) {
  {
    Register reg = Register::Open(registerFile_);
    // Clients 1 and 3 share a name and client 2 stands between them, so the search for "sigrid" is
    // ambiguous and the choice reads "(1 or 3)".
    reg.Table().Insert({V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")});
    reg.Table().Insert({V("Bia"), V("Rua B"), V("Belém")});
    reg.Table().Insert({V("Sigrid Sigilo"), V("Rua Aberta"), V("Natal")});
    reg.Save();
  }
  const std::string before = ReadFile(registerFile_);
  // What the tool prints for "sigrid", typed in lower case: each matching client with its
  // versions, then a blank line.
  const std::string listing =
      "Client 1: Sigrid Sigilo\n  #1  added    Sigrid Sigilo | Rua Oculta 1 | Xiririca\n\n"
      "Client 3: Sigrid Sigilo\n  #3  added    Sigrid Sigilo | Rua Aberta | Natal\n\n";
  // The cases differ in what blocks the erasure. With two matches even --yes is refused with
  // status 1; with one match, "bia", only --yes is missing; a dry run ends with 0. The listing
  // goes to standard output even when the refusal goes to standard error.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"sigrid"}, 1, listing,
       "Nothing erased: 2 clients' names begin with \"sigrid\". Run again with --client N to erase one of "
       "them (1 or 3) for good.\n"},
      {{"sigrid", "--yes"}, 1, listing,
       "Nothing erased: 2 clients' names begin with \"sigrid\". Run again with --client N to erase one of "
       "them (1 or 3) for good.\n"},
      {{"bia"}, 1, "Client 2: Bia\n  #2  added    Bia | Rua B | Belém\n\n",
       "Nothing erased: run again with --yes to erase client 2 (1 version) for good.\n"},
      {{"sigrid", "--dry-run"}, 0,
       listing + "Would erase one of these clients: pick it with --client N (1 or 3); nothing is written.\n", ""},
      {{"sigrid", "--client", "3", "--dry-run"}, 0,
       listing + "Would erase 1 version of client 3 from " + registerFile_ + " (nothing is written).\n", ""},
      {{"sigrid", "--client", "2"}, 1, "",
       "cadastro-tool: Client 2 is not one whose name begins with \"sigrid\" (1 or 3): nothing erased.\n"},
      {{"x", "--yes"}, 1, "",
       "cadastro-tool: No client's name begins with \"x\" in " + registerFile_ + ": nothing erased.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"erase"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult result = Tool(args);
    EXPECT_EQ(result.status, c.status) << c.args.front() << " " << c.args.size();
    EXPECT_EQ(result.out, c.out) << c.args.front() << " " << c.args.size();
    EXPECT_EQ(result.err, c.err) << c.args.front() << " " << c.args.size();
    // Compared after each run, so a write is blamed on the case that made it.
    EXPECT_EQ(ReadFile(registerFile_), before) << c.args.front() << " " << c.args.size();
  }
  // Erase without a name is a usage error, status 2, apart from the 1 of a refusal.
  EXPECT_EQ(Tool({"erase"}).status, 2);
}

TEST_F(Erase, ASaveInPlaceLeavesNoJournalOfTheErasedTexts) {
  // A register with a second hard link is saved in place, with a rollback
  // journal of the old bytes until the new ones are on disk.
  const std::string state = folder_.Path("state");
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  WriteRegister(registerFile_, {{V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")}, {V("Bia"), V(""), V("")}});
  ASSERT_EQ(link(registerFile_.c_str(), folder_.Path("copia.xml").c_str()), 0);
  const ToolResult erased = Tool({"erase", "sigrid", "--yes"});
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(erased.status, 0) << erased.err;
  // A save that renamed a new file over the register would leave copia.xml on the old bytes, and
  // the two would differ.
  EXPECT_EQ(ReadFile(folder_.Path("copia.xml")), ReadFile(registerFile_));  // saved in place
  std::string bytes = FolderBytes();
  // The folder may not exist if the run kept nothing there. The null handle then skips the loop,
  // and only the scratch folder's bytes are searched.
  std::unique_ptr<DIR, int (*)(DIR*)> kept(opendir((state + "/cadastro").c_str()), [](DIR* d) { return d ? closedir(d) : 0; });
  while (const dirent* entry = kept ? readdir(kept.get()) : nullptr) bytes += ReadFile(state + "/cadastro/" + entry->d_name);
  for (const char* text : {"Sigrid", "Oculta", "Xiririca"}) EXPECT_EQ(bytes.find(text), std::string::npos) << text;
}

TEST_F(Erase, AJournalSetAsideIsNamedAsOneTheErasureDoesNotReach) {
  // A journal that did not fit the file is kept under a name of its own,
  // with the register's old bytes in it.
  WriteRegister(registerFile_, {{V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")}});
  const std::string aside = folder_.Path(".cadastro.xml.journal-20261218-153012");
  WriteFile(aside, ReadFile(registerFile_));
  // It holds the same client, but its name belongs to other.xml, so a warning about it would break
  // the exact comparison below.
  WriteFile(folder_.Path(".other.xml.journal-20261218-153012"), ReadFile(registerFile_));  // another register's
  const ToolResult erased = Tool({"erase", "sigrid", "--yes"});
  // The erasure itself succeeded, so a copy it cannot reach gives a warning and leaves the status
  // at 0.
  EXPECT_EQ(erased.status, 0);
  EXPECT_EQ(erased.err, "cadastro-tool: " + aside + " is the journal of a save of " + registerFile_ +
                            " that Cadastro set aside; it holds the register as it was before that save, this "
                            "client perhaps too. The erasure does not reach it: remove it once " + registerFile_ +
                            " opens as it should.\n");
}

TEST_F(Erase, ACopySavedBesideThatHoldsTheClientIsNamed) {
  WriteRegister(registerFile_, {{V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")}});
  // Read before the erasure, while the client is still in it.
  const std::string copy = ReadFile(registerFile_);
  WriteFile(folder_.Path("cadastro-2026-12-18-1530-2.xml"), copy);  // a window's register saved aside
  WriteFile(folder_.Path("cadastro-notas.xml"), copy);              // not one Cadastro made
  // The name fits the pattern but only Bia is inside, so it must go unmentioned: a fitting name is
  // not enough without a matching client.
  WriteRegister(folder_.Path("cadastro-2026-12-18-1531.xml"), {{V("Bia"), V(""), V("")}});
  const ToolResult erased = Tool({"erase", "sigrid", "--yes"});
  EXPECT_EQ(erased.status, 0);
  EXPECT_EQ(erased.err, "cadastro-tool: " + folder_.Path("cadastro-2026-12-18-1530-2.xml") +
                            " is a register Cadastro saved beside " + registerFile_ +
                            " earlier, and a client's name there begins with \"sigrid\" too. The erasure does "
                            "not reach it: erase there as well (cadastro-tool --file " +
                            folder_.Path("cadastro-2026-12-18-1530-2.xml") +
                            " erase ...), or remove it once nothing in it is needed.\n");
}

TEST_F(Erase, ACopyInTheStateFolderThatHoldsTheClientIsNamed) {
  const std::string state = folder_.Path("state");
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((state + "/cadastro").c_str(), 0700), 0);
  WriteRegister(registerFile_, {{V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")}});
  const std::string kept = state + "/cadastro/cadastro-2026-12-19-1530.xml";  // a desk's change kept there
  WriteFile(kept, ReadFile(registerFile_));
  // Named like the copy above but without a matching client, so no warning may name it.
  WriteRegister(state + "/cadastro/cadastro-2026-12-19-1531.xml", {{V("Bia"), V(""), V("")}});
  WriteFile(state + "/cadastro/notas.txt", "Sigrid Sigilo");  // no register
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const ToolResult erased = Tool({"erase", "sigrid", "--yes"});
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(erased.status, 0);
  // The advice differs from that for a copy beside the register: here the content may have to be
  // sent first, and the file is then removed, not erased in.
  EXPECT_EQ(erased.err, "cadastro-tool: " + kept +
                            " is a copy of a register Cadastro kept in your state folder, and a client's name there "
                            "begins with \"sigrid\" too. The erasure does not reach it: send what it holds first if "
                            "it is a change the server never received, then remove it.\n");
}

}  // namespace
}  // namespace cadastro::test
