// ClientListing: clients found by the beginning of a name, and each shown
// with every stored version, as history and erase show them. Clients are
// found as the window's search box finds them (the same filter, so case and
// accents are ignored the same way), over every stored version: a client
// renamed, or deleted, is found by any name it ever had.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "ClientHistory.h"
#include "Register.h"

namespace cadastro {

// The places in `clients` (every client of `reg`, as ReadClientStories
// gives them) of those with a version whose name begins with `prefix`.
// THROWS ToolFailure when the register has no column Nome.
std::vector<size_t> ClientsNamed(const Register& reg, const std::vector<ClientStory>& clients,
                                 const std::string& prefix);

// Whether every version of the client is erased (see ErasedRow.h).
bool ClientErased(const Register& reg, const ClientStory& client);

// "Ana Maria (deleted)", "Bia", "(no name)", "(erased)".
std::string ClientTitle(const Register& reg, const ClientStory& client);

// One line a version, oldest first: its place in the log, its kind and its
// values, "(erased)" in place of the values of an erased version.
void WriteVersions(std::ostream& out, const Register& reg, const ClientStory& client);

}  // namespace cadastro
