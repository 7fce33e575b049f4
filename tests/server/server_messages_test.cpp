// What the desk and the tool say when the server refuses or cannot be
// reached, each case made for real on the run's private server (or on a TCP
// server of the test's own): a sentence that says what to do, then libpq's
// own text. The same cases under Brazilian Portuguese, and with libpq
// speaking another language than ours, where only libpq's text tells the
// case: its match must hold whatever language libpq speaks.
#include <gtest/gtest.h>
#include <libintl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PrivateServer.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "TcpServer.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::ScratchFolder;
using test::TcpServer;
using test::TestDatabase;
using test::WriteFile;

struct Expected {
  const char* english;
  const char* portuguese;
};

struct Case {
  const char* what;
  std::function<std::string()> conninfo;  // made inside the case's settings
  Expected says;
  bool unreachable;  // EServerUnreachable, else EServerError
  bool openRegister = false;  // the register refuses, not the connection
};

// The message of opening `conninfo` (a connection, or the register), and
// whether it was the server cannot be reached.
std::pair<std::string, bool> Failure(const std::string& conninfo, bool openRegister) {
  try {
    if (openRegister)
      ServerRegister opened(conninfo);
    else
      ServerConnection connected(conninfo);
  } catch (const EServerUnreachable& e) {
    return {e.what(), true};
  } catch (const EServerError& e) {
    return {e.what(), false};
  }
  return {"<connected>", false};
}

class ServerMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bindtextdomain(CADASTRO_TEXT_DOMAIN, CADASTRO_BUILD_LOCALE_DIR);
    bind_textdomain_codeset(CADASTRO_TEXT_DOMAIN, "UTF-8");
    tcp_ = std::make_unique<TcpServer>();
  }
  static void TearDownTestSuite() { tcp_.reset(); }

  void SetUp() override {
    // A login that is no desk: a role of this test's own.
    outsider_ = "outsider_" + std::to_string(getpid());
    ServerConnection super(superInfo());
    super.Exec(("DROP ROLE IF EXISTS " + outsider_).c_str());
    super.Exec(("CREATE ROLE " + outsider_ + " LOGIN").c_str());
    // The register's database takes two connections at most: with two held,
    // a desk finds no connection free.
    ServerConnection(empty_.Admin()).Exec(("ALTER DATABASE " + full_.Name() + " CONNECTION LIMIT 2").c_str());
    WriteFile(folder_.Path("pg_service.conf"), "[escritorio]\nhost=/nonexistent\ndbname=cadastro\n");
    WriteFile(folder_.Path("pgpass"), "*:*:*:desk_other:secret\n");
    chmod(folder_.Path("pgpass").c_str(), 0600);
    WriteFile(folder_.Path("wrongpass"), "*:*:*:desk_pass:not-the-password\n");
    chmod(folder_.Path("wrongpass").c_str(), 0600);
    setenv("PGSERVICEFILE", folder_.Path("pg_service.conf").c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    setenv("PGPASSFILE", folder_.Path("pgpass").c_str(), 1);              // NOLINT(concurrency-mt-unsafe)
  }
  void TearDown() override {
    unsetenv("PGSERVICEFILE");  // NOLINT(concurrency-mt-unsafe)
    unsetenv("PGPASSFILE");     // NOLINT(concurrency-mt-unsafe)
    ServerConnection super(superInfo());
    super.Exec(("DROP ROLE IF EXISTS " + outsider_).c_str());
  }

  std::string superInfo() const {
    const std::string socket = std::getenv("CADASTRO_TEST_SERVER");  // NOLINT(concurrency-mt-unsafe)
    return "host=" + socket + "/s dbname=postgres user=postgres";
  }

  std::vector<Case> Cases() {
    const std::string db = registered_.As("desk_ana");
    return {
        {"a mistyped database", [db] { return db + " dbname=cadastro_typo"; },
         {"The server has no database of that name", "O servidor não tem banco de dados com esse nome"}, false},
        {"an unknown service", [] { return std::string("service=escritoria"); },
         {"names a service that is not in the service file", "nomeia um serviço que não está no arquivo de serviço"},
         false},
        {"a role that does not exist", [db] { return db + " user=desk_nobody"; },
         {"does not let the login desk_nobody in", "não deixa entrar o login desk_nobody"}, false},
        {"a login not in the desks' group", [this] { return registered_.As(outsider_); },
         {"ask the office's administrator to make it a desk (GRANT cadastro_desk TO outsider_",
          "peça ao administrador do escritório que o torne um posto (GRANT cadastro_desk TO outsider_"},
         false, true},
        {"a register not initialised", [this] { return empty_.As("desk_ana"); },
         {"cadastro-tool --server CONNINFO init", "cadastro-tool --server CONNINFO init"}, false, true},
        {"no connection slot free", [this] { return full_.As("desk_ana"); },
         {"The server has no connection free", "O servidor não tem conexão livre"}, true},
        {"a .pgpass without this login", [] { return tcp_->As("desk_pass"); },
         {"none was found for it: add its line to ~/.pgpass", "nenhuma foi encontrada para ele"}, false},
        {"a wrong password", [this] { return tcp_->As("desk_pass") + " passfile=" + folder_.Path("wrongpass"); },
         {"The server refused the password of the login desk_pass", "O servidor recusou a senha do login desk_pass"},
         false},
        {"a certificate of another authority",
         [] { return tcp_->As("desk_ana") + " sslrootcert=" + tcp_->File("other-ca.crt"); },
         {"The server's certificate does not verify", "O certificado do servidor não é válido"}, false},
        {"a certificate for another host name",
         [] { return tcp_->As("desk_ana") + " host=127.0.0.1"; },
         {"The server's certificate does not verify", "O certificado do servidor não é válido"}, false},
        {"no server at all", [] { return std::string("host=/nonexistent/folder dbname=x"); },
         {"The server cannot be reached: check the network", "Não é possível alcançar o servidor: confira a rede"},
         true},
    };
  }

  // Every case, in the language of LC_MESSAGES `locale` (LANGUAGE as given).
  void Check(const char* locale, const char* language, bool portuguese) {
    if (!std::setlocale(LC_ALL, locale)) GTEST_SKIP() << locale << " is not installed";  // NOLINT
    if (language) setenv("LANGUAGE", language, 1);  // NOLINT(concurrency-mt-unsafe)
    std::setlocale(LC_ALL, locale);  // NOLINT(concurrency-mt-unsafe): gettext reads LANGUAGE again
    // Two connections hold the full database's slots.
    ServerConnection first(full_.As("desk_bia"));
    ServerConnection second(full_.As("desk_bia"));
    for (const Case& c : Cases()) {
      const auto [message, unreachable] = Failure(c.conninfo(), c.openRegister);
      const char* expected = portuguese ? c.says.portuguese : c.says.english;
      EXPECT_NE(message.find(expected), std::string::npos) << c.what << " (" << locale << "): " << message;
      EXPECT_EQ(unreachable, c.unreachable) << c.what << ": " << message;
      // libpq's text follows the sentence, never inside it; the SQLSTATE
      // the classification read is not shown.
      if (!c.openRegister) {
        EXPECT_NE(message.find(portuguese ? ". A libpq disse: " : ". libpq said: "), std::string::npos)
            << c.what << ": " << message;
      }
      EXPECT_EQ(message.find("FATAL:  3D000"), std::string::npos) << message;
      EXPECT_EQ(message.find("?."), std::string::npos) << message;
    }
    unsetenv("LANGUAGE");  // NOLINT(concurrency-mt-unsafe)
    std::setlocale(LC_ALL, "C");  // NOLINT(concurrency-mt-unsafe)
  }

  static std::unique_ptr<TcpServer> tcp_;
  TestDatabase registered_;
  TestDatabase empty_{false};
  TestDatabase full_;
  ScratchFolder folder_;
  std::string outsider_;
};

std::unique_ptr<TcpServer> ServerMessages::tcp_;

TEST_F(ServerMessages, EachFailureSaysWhatToDo) {
  Check("C", nullptr, false);
  // The password in the right place lets the same desk in.
  WriteFile(folder_.Path("pgpass"), "*:*:*:desk_pass:" + test::ReadFile(tcp_->File("password")) + "\n");
  EXPECT_NO_THROW(ServerConnection{tcp_->As("desk_pass")});
}

TEST_F(ServerMessages, InBrazilianPortuguese) { Check("pt_BR.UTF-8", nullptr, true); }

// libpq speaks Spanish (its catalogue has it), the program Portuguese.
TEST_F(ServerMessages, WhateverLanguageLibpqSpeaks) { Check("pt_BR.UTF-8", "es:pt_BR", true); }

}  // namespace
}  // namespace cadastro
