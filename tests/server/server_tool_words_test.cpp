// The tool's words about a register on a server, in English and in
// Brazilian Portuguese (from the build's own catalogue): the history of a
// register pushed from a data file, whose entries carry no time, and a push
// that finds nothing to send. The locale is set in this process, so the
// Portuguese case is skipped on a machine without pt_BR.UTF-8.
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <string>

#include "PrivateServer.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::RunToolWith;
using test::ScratchFolder;
using test::TestDatabase;

TEST(ServerToolMessages, AreInTheLocalesLanguage) {
  bindtextdomain(CADASTRO_TEXT_DOMAIN, CADASTRO_BUILD_LOCALE_DIR);
  bind_textdomain_codeset(CADASTRO_TEXT_DOMAIN, "UTF-8");
  struct Case {
    const char* locale;
    const char* fromAFile;  // an entry's place in the history, when it has no time
    const char* nothingSent;
  } cases[] = {
      {"C", "  #1  added    (from a file)  cadastro_admin  Zeca | Rua 2 | Natal\n",
       "No change sent: copia.xml holds no change beyond the server's register.\n"},
      {"pt_BR.UTF-8", "  #1  incluído  (de um arquivo)  cadastro_admin  Zeca | Rua 2 | Natal\n",
       "Nenhuma alteração enviada: copia.xml não tem nenhuma alteração além do cadastro do servidor.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!std::setlocale(LC_ALL, c.locale)) {
      std::printf("no locale %s on this machine: its case is not run\n", c.locale);
      continue;
    }
    TestDatabase db;
    ScratchFolder folder;
    test::WriteRegister(folder.Path("clientes.xml"), {{"Zeca", "Rua 2", "Natal"}});
    ASSERT_EQ(RunToolWith({"--server", db.Admin(), "push", folder.Path("clientes.xml")}).status, 0);
    const test::ToolResult history = RunToolWith({"--server", db.Admin(), "history"});
    EXPECT_NE(history.out.find(c.fromAFile), std::string::npos) << history.out;

    ASSERT_EQ(RunToolWith({"--server", db.Admin(), "pull", "-o", folder.Path("copia.xml")}).status, 0);
    const test::ToolResult pushed = RunToolWith({"--server", db.Admin(), "push", folder.Path("copia.xml")});
    EXPECT_EQ(pushed.status, 0) << pushed.err;
    // The file's name as given, a full path here.
    std::string expected = c.nothingSent;
    expected.replace(expected.find("copia.xml"), 9, folder.Path("copia.xml"));
    EXPECT_EQ(pushed.out, expected);
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace cadastro
