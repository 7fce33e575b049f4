// The data layer's and the command-line library's messages, passed on in
// Brazilian Portuguese from the build's own catalogue: the values taken out of
// the English form whole, wherever the translation puts them, and a message
// of no known form left as it is. The locale is set in this process, so the
// test is skipped on a machine without pt_BR.UTF-8.
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>

#include "PassedOnMessages.h"

namespace cadastro {
namespace {

class PassedOnMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) GTEST_SKIP() << "no locale pt_BR.UTF-8 on this machine";
    bindtextdomain(CADASTRO_TEXT_DOMAIN, CADASTRO_BUILD_LOCALE_DIR);
    bind_textdomain_codeset(CADASTRO_TEXT_DOMAIN, "UTF-8");
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PassedOnMessages, AreTranslatedWithTheirValuesWhole) {
  struct Case {
    std::string english;
    std::string portuguese;
  } data[] = {
      {"Cannot open file cadastro.xml", "Não é possível abrir o arquivo cadastro.xml"},
      // The reason follows the last ": ", and a file name may hold one.
      {"Cannot write file a: b.xml: No space left on device",
       "Não é possível gravar o arquivo a: b.xml: No space left on device"},
      {"Invalid data packet: line 14, column 42: the XML is not well-formed",
       "Pacote de dados inválido: line 14, column 42: the XML is not well-formed"},
      // The more particular form first, and a reason within a message.
      {"Cannot create file c.xml. This session's register is saved in /s/c.xml",
       "Não é possível criar o arquivo c.xml. O cadastro desta sessão foi salvo em /s/c.xml"},
      {"c.xml was changed by another program and is no longer the register read at the start (it is "
       "empty now). It is left as it is; this session's register is saved in c-2026.xml",
       "c.xml foi alterado por outro programa e não é mais o cadastro lido no início (agora ele está "
       "vazio). Ele fica como está; o cadastro desta sessão foi salvo em c-2026.xml"},
      // Refusals of the lock and of a journal, within a message and on their own.
      {"Cannot write file c.xml: it is locked by another program (the lock on /srv/a). This session's register is "
       "saved in /s/c.xml",
       "Não é possível gravar o arquivo c.xml: ele está travado por outro programa (a trava em /srv/a). O cadastro "
       "desta sessão foi salvo em /s/c.xml"},
      {"Cannot read file c.xml: .c.xml.journal belongs to user ana, not to this user; it is the journal of a save of "
       "c.xml by that user that was cut short, and only `cadastro-tool check` run by that user puts it back",
       "Não é possível ler o arquivo c.xml: .c.xml.journal pertence ao usuário ana, não a este usuário; é o diário de "
       "um salvamento de c.xml por esse usuário que foi interrompido, e só o `cadastro-tool check` executado por esse "
       "usuário restaura o cadastro"},
      {"Unknown trouble", "Unknown trouble"},
      {"Cannot open file", "Cannot open file"},
      {"", ""},
  };
  for (const Case& c : data) EXPECT_EQ(PassedOnDataMessage(c.english), c.portuguese) << c.english;
  EXPECT_EQ(PassedOnUsageMessage("--format: pdf not in {csv,xlsx}"), "--format: pdf não está entre {csv,xlsx}");
  EXPECT_EQ(PassedOnUsageMessage("The following arguments were not expected: --y --x"),
            "Argumentos inesperados: --y --x");
}

}  // namespace
}  // namespace cadastro
