// RunTool: the whole command line of cadastro-tool, from its arguments to its
// exit status: 0 done, 1 refused or failed (with a message on the error
// stream), 2 wrong usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cadastro {

// `args` are the arguments after the program's name. Progress is drawn on
// `err` only when `errIsTerminal` says it is a terminal.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool errIsTerminal);

}  // namespace cadastro
