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
// Every write is the data file's atomic one (DataFileWriter). A save that
// fails leaves the session's register in the user's state folder
// (StateFolderCopy), and its message names that copy. Both the reading and
// the save first put back a file that a save in place left incomplete
// (SaveJournal), and say so on standard error; a journal there that is not
// this user's, or anything but a journal at its name, refuses both. A lock
// that another program holds for longer than DataFileLock waits, or one
// that cannot be taken at all, refuses the save (and the reading, unless
// no save could take it either).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataFile.h"
#include "EngineTable.h"
#include "FileStamp.h"
#include "FileSystem.h"
#include "RegisterMerge.h"
#include "RegisterStore.h"

namespace cadastro {

struct RegisterRead {
  // The file's content; nothing when there is no data file.
  std::optional<std::vector<uint8_t>> content;
  FileStamp stamp;
};

// Reads the data file as ReadDataFile does (with `checkStart`), holding the
// shared side of the save's lock (DataFileLock), and stamps what was read.
// THROWS what ReadDataFile throws, and EFOpenError "Cannot read file <name>:
// <why>" when a journal or the lock refuses the reading.
RegisterRead ReadRegisterFile(FileSystem& fs, const std::string& name, const StartCheck& checkStart = {});

struct RegisterLoad {
  enum class Found {
    kNothing,  // no data file
    kEmpty,    // an empty one: nothing was loaded
    kLoaded,   // its register is in the table
  } found = Found::kNothing;
  FileStamp stamp;
};

// Reads the data file as ReadRegisterFile does, with the engine's judgement
// of its first bytes (EngineStartCheck), and loads it into `table` (made
// when needed) unless it is empty, all under the reading's shared lock. A
// large file is read through a mapping (ReadDataFileContentAt), never copied
// whole; one that another program cuts short meanwhile is read again as
// ReadRegisterFile reads it, and that is what is loaded, so the outcome is
// the same. Nothing of the file is kept once it is loaded.
// THROWS what ReadRegisterFile throws, and EDBClient when the engine refuses
// the register.
RegisterLoad LoadRegisterFile(FileSystem& fs, const std::string& name, std::unique_ptr<EngineTable>& table);

// The engine's judgement of a register's first bytes (ds_check_start), as
// the window and cadastro-tool both read with it: `table` is made, and the
// engine loaded, when the check is first needed.
StartCheck EngineStartCheck(std::unique_ptr<EngineTable>& table);

// Saves `session` to `name`. `seen` is the stamp of the opening's read,
// `base` the counts of the table as loaded from it. A session that found no
// register at its start merges every change it holds (the initial rows
// included) onto a register that someone created meanwhile.
// REQUIRES: `session` was loaded from what `seen` stamps (or, when there was
// no data file, from the packet the session started from) and changed only
// by inserts, modifications and deletions since.
// THROWS ESavedAside (the register is in a new file beside the data file, or
// in the state folder when none can be made there), EFCreateError /
// EWriteError as WriteDataFile does, and EWriteError "Cannot write file
// <name>: <why>" when the lock or a journal refuses the save, each with
// ". This session's register is saved in <path>" added when the copy could
// be made (StateFolderCopy), EDBClient when the engine fails to render.
RegisterSaved SaveRegisterFile(FileSystem& fs, const std::string& name, const FileStamp& seen,
                               EngineTable& session, RegisterBase base);

}  // namespace cadastro
