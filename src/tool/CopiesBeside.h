// CopiesBeside: the registers that Cadastro saved beside a data file, when a
// window's register could no longer replace it ("cadastro.xml" saved aside
// as "cadastro-2026-12-18-1530.xml", "cadastro-2026-12-18-1530-2.xml"). Each
// is a whole register of its own, with the history it had, so a change to
// the data file does not reach it.
#pragma once

#include <string>
#include <vector>

namespace cadastro {

// The paths of those files beside `fileName`, in name order.
std::vector<std::string> RegistersSavedBeside(const std::string& fileName);

}  // namespace cadastro
