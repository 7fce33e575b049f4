// SideFile: where a session's register goes when its data file can no longer
// take it (someone replaced the file with another register, cut it short,
// put a folder in its place): a new file beside it, named after the data
// file and the minute of the save, that never overwrites anything.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "ContentPieces.h"
#include "FileSystem.h"

namespace cadastro {

// "cadastro.xml" saved at 15:30 on 18 December 2026, local time, becomes
// "cadastro-2026-12-18-1530.xml"; attempt 2 and later add "-2", "-3" and so
// on before the extension. A name without an extension gets none (the
// extension as ExtensionStart finds it).
std::string SideFileName(const std::string& name, std::time_t when, int attempt);

// Writes `content` into the first of those names that does not exist yet
// (created exclusively, written as the content comes, synced, then the
// folder synced) and returns its name. After attempt 100 the number is a
// random one. The file gets `permissions` (the data file's, narrowed by the
// umask).
// THROWS EFCreateError "Cannot create file <side name>", EWriteError
// "Cannot write file <side name>: <reason>", and what `content` throws; a
// half-written file is removed.
std::string WriteSideFile(FileSystem& fs, const std::string& name, const ContentPieces& content,
                          mode_t permissions);

// The same for bytes held whole.
std::string WriteSideFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size,
                          mode_t permissions);

}  // namespace cadastro
