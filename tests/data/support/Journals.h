// Journals of a save in place as a save cut short leaves them, for the tests
// of what the next reading makes of them.
#pragma once

#include <string>

namespace cadastro::test {

// Writes the first `overwritten` bytes of `next` over `file`, as a save in
// place does before it is cut short; all of them, and the file cut to their
// length, as a save does that was cut short only before it removed its
// journal. THROWS std::runtime_error when that fails.
void Overwrite(const std::string& file, const std::string& next, size_t overwritten);

// Leaves the journal of a save in place of `next` over `file` (written by
// SaveJournal, beside the file), cut short after the first `overwritten`
// bytes of `next` were written. The journal names the device and inode of
// `namedAs` when given, as one written for that file would. THROWS
// std::runtime_error when that fails.
void LeaveJournal(const std::string& file, const std::string& next, size_t overwritten,
                  const std::string& namedAs = "");

}  // namespace cadastro::test
