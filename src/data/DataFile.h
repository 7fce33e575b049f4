// DataFile: reading and writing the client table's data file.
//
// Reading takes the whole file at once; the file is not held open. Writing is
// atomic: the bytes go to a new file beside the data file, which is synced and
// then renamed over it, so a failure at any point leaves the previous file as
// it was. A symbolic link keeps pointing at its file, and the replaced file
// keeps its permission bits.
#pragma once

#include <cstdint>
#include <functional>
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

// Takes the next bytes of the new content. THROWS EWriteError when they
// cannot be written (the new file is then removed already).
using DataFileSink = std::function<void(const uint8_t* bytes, size_t size)>;
// The same, with the content handed over in pieces: `produce` passes every
// piece, in order, to the sink it is given. Whatever `produce` throws leaves
// the previous file as it was and is rethrown.
void WriteDataFile(FileSystem& fs, const std::string& name,
                   const std::function<void(const DataFileSink& write)>& produce);

// The form a file of that name is written in: DS_FORM_XML when the name's
// extension (from the last ".", when no "\", ":" or "/" follows it) is ".xml"
// in any case of A to Z, DS_FORM_BINARY otherwise.
int StreamFormForFileName(const std::string& name);

}  // namespace cadastro
