/*
 * Turns a failed libpq connection into a translated exception, and builds the messages for a login
 * or database that cannot use the register. ThrowConnectFailure looks for an SQLSTATE in the raw
 * error text and picks a sentence by it; without one it asks libpq's password flag, then compares
 * the text with known messages. The sentence is joined to libpq's words, flattened to one line,
 * and thrown through Refused or Unreachable. The order of these tests decides the outcome, since
 * the first match throws.
 */
#include "ServerFailure.h"

#include <libintl.h>

#include <cctype>

#include "ServerErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

bool IsStateCharacter(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'); }

// Where the SQLSTATE stands in libpq's verbose text: after the severity's
// ":  ", followed by ": ".
size_t StateAt(const std::string& text) {
  // A ":  " may also stand elsewhere in the text, so each one is tried until five state characters
  // follow it. In "FATAL:  3D000: database" it stands at 5, and the code is found at 8.
  for (size_t at = text.find(":  "); at != std::string::npos; at = text.find(":  ", at + 1)) {
    const size_t code = at + 3;
    // The length is tested first, because compare throws when its start lies past the end of the
    // text.
    if (code + 7 > text.size() || text.compare(code + 5, 2, ": ") != 0) continue;
    bool valid = true;
    for (size_t i = code; i < code + 5; ++i) valid = valid && IsStateCharacter(text[i]);
    if (valid) return code;
  }
  return std::string::npos;
}

// The SQLSTATE in libpq's verbose text of a failed connection
// ("...: FATAL:  3D000: database ... does not exist"), or empty.
std::string SqlStateInConnectionText(const std::string& text) {
  const size_t code = StateAt(text);
  return code == std::string::npos ? std::string() : text.substr(code, 5);
}

// libpq's text of a failure the server reported, without the SQLSTATE and
// the lines after the server's sentence (detail, location).
std::string QuotedServerText(std::string text) {
  const size_t code = StateAt(text);
  if (code == std::string::npos) return OneLine(text.c_str());
  // Seven characters are the five of the code and the ": " after it: "FATAL:  3D000: database"
  // becomes "FATAL:  database", whose double space OneLine then narrows.
  text.erase(code, 7);
  const size_t end = text.find('\n', code);
  if (end != std::string::npos) text.erase(end);
  return OneLine(text.c_str());
}

// libpq's catalogue: its messages in the language it speaks under this locale.
std::string LibpqDomain() { return "libpq5-" + std::to_string(PQlibVersion() / 10000); }

// Whether `text` holds the printf pattern `pattern`: its pieces between the
// places (%s, %d) in order.
bool HoldsPattern(const std::string& text, const std::string& pattern) {
  // `from` moves through the text and `start` through the pattern. For "service file \"%s\" not
  // found\n" the piece before %s is sought first, then the piece after it, only from where the
  // first one ended; whatever lies between them is taken as the value.
  size_t from = 0;
  size_t start = 0;
  for (;;) {
    // A '%' not followed by 's' or 'd' is no place and stays part of the piece.
    size_t place = pattern.find('%', start);
    while (place != std::string::npos && place + 1 < pattern.size() && pattern[place + 1] != 's' &&
           pattern[place + 1] != 'd')
      place = pattern.find('%', place + 1);
    const std::string piece = pattern.substr(start, place == std::string::npos ? std::string::npos : place - start);
    // A pattern that starts or ends with a place, or has two side by side, gives an empty piece,
    // which demands nothing of the text.
    if (!piece.empty()) {
      const size_t found = text.find(piece, from);
      if (found == std::string::npos) return false;
      from = found + piece.size();
    }
    if (place == std::string::npos) return true;
    start = place + 2;
  }
}

// Whether `text` holds libpq's message `one` (or its plural form `many`), in
// English or in libpq's translation of it.
bool HoldsLibpqMessage(const std::string& text, const char* one, const char* many = nullptr) {
  static const std::string domain = LibpqDomain();
  // dgettext returns the English message itself when the catalogue has no translation, so the
  // second test then only repeats the first.
  if (HoldsPattern(text, one) || HoldsPattern(text, dgettext(domain.c_str(), one))) return true;
  if (!many) return false;
  if (HoldsPattern(text, many)) return true;
  // Languages differ in how many plural forms they have; 1, 2 and 5 pick three different ones in
  // Polish, for example.
  for (unsigned long count : {1UL, 2UL, 5UL})
    if (HoldsPattern(text, dngettext(domain.c_str(), one, many, count))) return true;
  return false;
}

// Translates the sentence itself, so callers pass it marked with TrLater; Refused takes one
// already translated, because callers put the login into it first.
[[noreturn]] void Unreachable(const char* sentence, const std::string& quoted) {
  throw EServerUnreachable(WithQuote(Tr(sentence), quoted));
}

[[noreturn]] void Refused(const std::string& sentence, const std::string& quoted) {
  throw EServerError(WithQuote(sentence, quoted));
}

}  // namespace

// A blank is only remembered and written before the next visible character, so runs shrink to one
// space and those at either end vanish: "a\n\t b\n" gives "a b". A null message gives an empty
// text.
std::string OneLine(const char* message) {
  std::string text;
  bool blank = false;
  for (const char* p = message ? message : ""; *p; ++p) {
    const bool space = *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r';
    if (space) {
      blank = true;
      continue;
    }
    if (blank && !text.empty()) text += ' ';
    blank = false;
    text += *p;
  }
  return text;
}

std::string WithQuote(const std::string& sentence, const std::string& quoted) {
  if (quoted.empty()) return sentence;
  // TRANSLATORS: %1 is one of the messages about the server, %2 the
  // connection library's own text, quoted as it came.
  return Format(Tr("%1 libpq said: %2"), sentence, quoted);
}

void ThrowConnectFailure(PGconn* conn) {
  const std::string text = conn ? PQerrorMessage(conn) : "";
  // PQuser and the other calls below need a connection, so a null one must leave here.
  if (!conn) Unreachable(TrLater("The server cannot be reached: out of memory."), "");
  const std::string state = SqlStateInConnectionText(text);
  const std::string quoted = QuotedServerText(text);
  // PQuser may return null, from which a std::string must not be made.
  const std::string login = PQuser(conn) ? PQuser(conn) : "";
  if (state == "3D000")
    Refused(Tr("The server has no database of that name: check dbname in the connection string or the "
               "service file."),
            quoted);
  if (state == "28000")
    Refused(Format(Tr("The server does not let the login %1 in: check the user name in the connection "
                      "string or the service file, or ask the office's administrator to create it."),
                   login),
            quoted);
  if (state == "28P01")
    Refused(Format(Tr("The server refused the password of the login %1: correct it in ~/.pgpass."), login), quoted);
  if (state == "53300")
    Unreachable(TrLater("The server has no connection free for this desk: try again in a while, or ask the "
                        "office's administrator to allow more connections."),
                quoted);
  // A test of the prefix, so 57P01 (shutting down) and 57P03 (not yet accepting connections) both
  // land here.
  if (state.rfind("57P", 0) == 0)
    Unreachable(TrLater("The server cannot be reached: it is starting or stopping; try again in a moment."), quoted);
  // Must stay after the known codes and before the tests of wording, so that words in a server's
  // sentence are not taken for a failure libpq found itself.
  if (!state.empty())
    Refused(Tr("The server refused the connection; the office's administrator can tell why."), quoted);
  // libpq found the failure itself.
  if (PQconnectionNeedsPassword(conn))
    Refused(Format(Tr("The server asks for the password of the login %1 and none was found for it: add its "
                      "line to ~/.pgpass (host:port:database:%1:password, readable by you alone)."),
                   login),
            quoted);
  // The raw text is matched, not `quoted`: the patterns end in a line feed, which OneLine has
  // dropped from the quote.
  if (HoldsLibpqMessage(text, "definition of service \"%s\" not found\n") ||
      HoldsLibpqMessage(text, "service file \"%s\" not found\n"))
    Refused(Tr("The connection string names a service that is not in the service file: check the name, "
               "and ~/.pg_service.conf or PGSERVICEFILE."),
            quoted);
  // OpenSSL's own words, which libpq passes on untranslated; a certificate
  // for another name is libpq's.
  if (text.find("certificate verify failed") != std::string::npos ||
      HoldsLibpqMessage(text, "server certificate for \"%s\" does not match host name \"%s\"\n") ||
      HoldsLibpqMessage(text, "server certificate for \"%s\" (and %d other name) does not match host name \"%s\"\n",
                        "server certificate for \"%s\" (and %d other names) does not match host name \"%s\"\n"))
    Refused(Tr("The server's certificate does not verify: it is not signed by the authority in sslrootcert, "
               "or it is for another host name. Ask the office's administrator; do not lower sslmode."),
            quoted);
  Unreachable(TrLater("The server cannot be reached: check the network and that the server is running."), quoted);
}

void ThrowNoAnswer(int seconds) {
  throw EServerUnreachable(Format(Tr("The server cannot be reached: it did not answer within %1 seconds."), seconds));
}

std::string NotADeskMessage(const std::string& login, const std::vector<std::string>& desksRoles,
                            const std::string& quoted) {
  std::string roles;
  for (const std::string& role : desksRoles) roles += (roles.empty() ? "" : ", ") + role;
  // Only a single known role gives a statement ready to run: login anna and role desks give "GRANT
  // desks TO anna;". With none or several, the administrator has to choose the role.
  if (desksRoles.size() == 1)
    return WithQuote(Format(Tr("The login %1 may not use the register: ask the office's administrator to make "
                               "it a desk (GRANT %2 TO %1;)."),
                            login, roles),
                     quoted);
  return WithQuote(Format(Tr("The login %1 may not use the register: ask the office's administrator to make "
                             "it a member of the desks' role (GRANT <desks' role> TO %1;)."),
                          login),
                   quoted);
}

std::string NotInitialisedMessage() {
  return Tr(
      "The database holds no Cadastro register: the office's administrator makes it with "
      "cadastro-tool --server CONNINFO init.");
}

}  // namespace cadastro
