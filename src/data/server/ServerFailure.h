// ServerFailure: what a failed connection or statement means for the user,
// as a message that says what to do, in the locale's language, with
// libpq's own text quoted after it.
//
// A failure the server reported carries its SQLSTATE, which decides (a
// database that does not exist, a login or password refused, no connection
// free, a right the login lacks). A failure libpq found itself carries
// none: a password that was asked for and not found is told by libpq's
// flag; an unknown service and a certificate that does not verify only by
// libpq's text, matched in English and in the language libpq itself speaks
// (its own catalogue, so the match holds whatever the locale); anything
// else is a server that cannot be reached.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace cadastro {

// THROWS the failure of connecting `conn` (which has failed), made with
// PQERRORS_VERBOSE: EServerUnreachable for a server that cannot be reached
// or cannot take the desk now (no connection free, starting up, shutting
// down), EServerError for what a person must set right.
[[noreturn]] void ThrowConnectFailure(PGconn* conn);

// THROWS EServerUnreachable: the server did not answer within `seconds`.
[[noreturn]] void ThrowNoAnswer(int seconds);

// The message of a login that may not use the register: it is in none of
// `desksRoles` (the roles with the register's rights, possibly unknown).
std::string NotADeskMessage(const std::string& login, const std::vector<std::string>& desksRoles,
                            const std::string& quoted);

// The message of a database that holds no register yet.
std::string NotInitialisedMessage();

// "<sentence> libpq said: <quoted>" (the sentence alone when `quoted` is empty).
std::string WithQuote(const std::string& sentence, const std::string& quoted);

// libpq's messages end in a line break and may span lines; one line reads
// better in an error box and on a terminal.
std::string OneLine(const char* message);

}  // namespace cadastro
