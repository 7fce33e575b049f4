// DataFile: reading and writing the client table's data file.
//
// Reading takes the whole file at once; the file is not held open. Writing is
// atomic: the bytes go to a new file beside the data file, which is synced and
// then renamed over it, so a failure at any point leaves the previous file as
// it was. A symbolic link keeps pointing at its file, and the replaced file
// keeps its permission bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace cadastro {

// The file's whole content, or nothing when it does not exist (no entry of
// that name, or the entry is a directory).
// THROWS EFOpenError "Cannot open file <name>" when it exists but cannot be
// opened, and EFOpenError "Cannot read file <name>: <reason>" when reading fails.
std::optional<std::vector<uint8_t>> ReadDataFile(FileSystem& fs, const std::string& name);

// Replaces the file's content with `bytes`.
// THROWS EFCreateError "Cannot create file <name>" when the file cannot be
// created (a read-only file, a directory of that name, a folder without
// write permission) and EWriteError "Cannot write file <name>: <reason>" when
// a later step fails. In both cases the previous file is left whole.
void WriteDataFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size);
void WriteDataFile(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes);

// Creates the file `name`, which must not exist yet, holding `bytes`, with
// `permissions` (narrowed by the umask): written whole, synced, the folder
// synced. Returns false, writing nothing, when an entry of that name exists.
// THROWS EFCreateError "Cannot create file <name>" when it cannot be created,
// EWriteError "Cannot write file <name>: <reason>" when a later step fails
// (the file is then removed again).
bool WriteNewDataFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size,
                      mode_t permissions);

// The path of the file that a save of `name` replaces: symbolic links
// followed to the file they name (a dangling link to the path it names).
// `name` itself when the links cannot be followed.
std::string ResolvedDataFilePath(FileSystem& fs, const std::string& name);

// The form a file of that name is written in: DS_FORM_XML when the name's
// extension (from the last ".", when no "\", ":" or "/" follows it) is ".xml"
// in any case of A to Z, DS_FORM_BINARY otherwise.
int StreamFormForFileName(const std::string& name);

}  // namespace cadastro
