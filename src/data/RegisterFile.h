// RegisterFile: the data file as a register that several programs share (two
// windows started in one folder, the window and cadastro-tool, a backup tool
// that puts an older copy back).
//
// Each session reads the file once, remembering what it read (FileStamp), and
// saves it once. The save looks at the file again, under a lock that every
// Cadastro program takes around its save (DataFileLock):
//  - the file is as it was read, or absent as it was, or removed since:
//    the session's register is written, as a plain save;
//  - it is the same register carried further by someone else: the session's
//    own changes are merged onto it (RegisterMerge) and the merged register
//    is written;
//  - it is anything else (another register, a cut-short or unreadable file,
//    a folder): it is left as it is, the session's register is written into
//    a new file beside it (SideFile), and ESavedAside says which.
// Every write is the data file's atomic one (DataFile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DataFile.h"
#include "EngineTable.h"
#include "FileStamp.h"
#include "FileSystem.h"
#include "RegisterMerge.h"

namespace cadastro {

struct RegisterRead {
  // The file's content; nothing when there is no data file.
  std::optional<std::vector<uint8_t>> content;
  FileStamp stamp;
};

// Reads the data file as ReadDataFile does (with `checkStart`), and stamps
// what was read. THROWS what ReadDataFile throws.
RegisterRead ReadRegisterFile(FileSystem& fs, const std::string& name, const StartCheck& checkStart = {});

enum class RegisterSaved {
  kWritten,  // the file was as read (or gone): the session's register written
  kMerged,   // someone else's saves kept, the session's changes merged onto them
};

// Saves `session` to `name`. `seen` is the stamp of the opening's read,
// `base` the counts of the table as loaded from it.
// REQUIRES: `session` was loaded from what `seen` stamps (or, when there was
// no data file, from the packet the session started from) and changed only
// by inserts, modifications and deletions since.
// THROWS ESavedAside (the register is in a new file beside the data file),
// EFCreateError / EWriteError as WriteDataFile does, EDBClient when the
// engine fails to render.
RegisterSaved SaveRegisterFile(FileSystem& fs, const std::string& name, const FileStamp& seen,
                               EngineTable& session, RegisterBase base);

}  // namespace cadastro
