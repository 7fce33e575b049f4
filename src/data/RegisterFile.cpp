// The check at the save: what the data file is now against what was read,
// and the three ways on from there.
#include "RegisterFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <new>
#include <vector>

#include "ContentPieces.h"
#include "DataFile.h"
#include "DataFileLock.h"
#include "DataFileWriter.h"
#include "DataFolder.h"
#include "EngineLibrary.h"
#include "EngineTable.h"
#include "Exceptions.h"
#include "MappedFile.h"
#include "OwnedFile.h"
#include "SaveJournal.h"
#include "SideFile.h"
#include "StateFolderCopy.h"
#include "SystemErrorText.h"
#include "UserNotice.h"

namespace cadastro {
namespace {

// Permission bits for a side file when there is no data file to take them from.
constexpr mode_t kNewFilePermissions = 0666;
// The pieces in which a data file is read to be hashed again.
constexpr size_t kHashPiece = size_t{1} << 20;

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// What the data file holds at the save.
struct Look {
  enum Kind { kAbsent, kEmpty, kRegister, kFolder, kUnreadable } kind = kAbsent;
  bool unchanged = false;        // proven the same as read, without a new read
  std::vector<uint8_t> content;  // kRegister, unless `unchanged`
  std::string why;               // kUnreadable
};

// A stamp of an empty file counts as no register, as the opening reads it.
bool SeenRegister(const FileStamp& seen) { return seen.present && seen.identity.size > 0; }

// Whether the regular file in `place` hashes as `hash`, read in pieces and
// never held whole. False also when it cannot be read: the whole reading
// then tells why.
bool HashesAs(FileSystem& fs, const DataFolder& place, uint64_t hash) {
  OwnedFile file;
  if (file.OpenAt(fs, place.Descriptor(), place.FileName(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) != 0) return false;
  try {
    ReadBytesHasher hasher;
    std::vector<uint8_t> buffer(kHashPiece);
    for (;;) {
      size_t got = 0;
      if (file.ReadUpTo(buffer.data(), buffer.size(), got) != 0) return false;
      hasher.Add(buffer.data(), got);
      if (got < buffer.size()) break;
    }
    return hasher.Value() == hash;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

Look LookAgain(FileSystem& fs, const std::string& name, const DataFolder& place, const FileStamp& seen) {
  Look look;
  struct stat st;
  if (fs.StatAt(place.Descriptor(), place.FileName(), &st, 0) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return look;
    look.kind = Look::kUnreadable;
    look.why = SystemErrorText(errno);
    return look;
  }
  if (S_ISDIR(st.st_mode)) {
    look.kind = Look::kFolder;
    return look;
  }
  if (seen.IdentityProvesUnchanged(FileIdentity::Of(st))) {
    look.kind = seen.identity.size > 0 ? Look::kRegister : Look::kEmpty;
    look.unchanged = true;
    return look;
  }
  // Its identity cannot tell (it was written just before it was read): its
  // hash does, without the file held whole beside the table. Only a file
  // that differs is read whole, to be merged with.
  if (SeenRegister(seen) && S_ISREG(st.st_mode) && st.st_size > 0 && HashesAs(fs, place, seen.hash)) {
    look.kind = Look::kRegister;
    look.unchanged = true;
    return look;
  }
  try {
    std::optional<std::vector<uint8_t>> content = ReadDataFileAt(fs, place.Descriptor(), place.FileName(), name);
    if (content) {
      look.kind = content->empty() ? Look::kEmpty : Look::kRegister;
      look.content = std::move(*content);
    }
  } catch (const Exception& error) {
    look.kind = Look::kUnreadable;
    look.why = error.Message();
  }
  return look;
}

bool SameAsSeen(const Look& look, const FileStamp& seen) {
  if (look.kind == Look::kAbsent || look.kind == Look::kEmpty) return !SeenRegister(seen);
  // A folder that was there at the start already is no one's new work.
  if (look.kind == Look::kFolder) return seen.folder;
  if (look.kind != Look::kRegister || !SeenRegister(seen)) return false;
  return look.unchanged || HashOfReadBytes(look.content.data(), look.content.size()) == seen.hash;
}

// `table` rendered in the form its file's name asks for, as it is rendered:
// a large register's rendering is never held whole, and writing overlaps
// the rendering of what follows.
ContentPieces RenderingOf(const EngineApi& api, ds_table* table, const std::string& name) {
  const int form = StreamFormForFileName(name);
  return [&api, table, form](const PieceSink& put) { RenderTableTo(api, table, form, put); };
}

// A file made anew (it was moved or removed meanwhile) gets the owner and
// bits it had when it was read.
void Write(FileSystem& fs, const std::string& name, const std::shared_ptr<const DataFolder>& place,
           const FileStamp& seen, const EngineApi& api, ds_table* table) {
  std::optional<FileOwnership> former;
  if (seen.present) former = FileOwnership{seen.permissions, seen.owner, seen.group};
  DataFileWriter writer(fs, name, place, former);
  writer.Save(RenderingOf(api, table, name));
}

// `table` (the register a save was writing) in the user's state folder; ""
// when even that cannot be made.
std::string CopyToStateFolder(FileSystem& fs, const std::string& name, const EngineApi& api,
                              ds_table* table) noexcept {
  try {
    return WriteStateFolderCopy(fs, name, RenderingOf(api, table, name));
  } catch (...) {
    return {};
  }
}

// Runs a write of `table`; when it fails, that register goes into the state
// folder before the failure is passed on, naming the copy. A merged save
// keeps the merged register, not the session's own: what another program
// saved meanwhile, an erasure included, is kept as it is on disk.
template <class Body>
void WriteOrKeepInStateFolder(FileSystem& fs, const std::string& name, const EngineApi& api, ds_table* table,
                              Body body) {
  const auto kept = [&](const Exception& error) {
    const std::string copy = CopyToStateFolder(fs, name, api, table);
    return copy.empty() ? error.Message() : error.Message() + ". This session's register is saved in " + copy;
  };
  try {
    body();
  } catch (const EFCreateError& error) {
    throw EFCreateError(kept(error));
  } catch (const EWriteError& error) {
    throw EWriteError(kept(error));
  }
}

[[noreturn]] void SaveAside(FileSystem& fs, const std::string& name, const FileStamp& seen, EngineTable& session,
                            const std::string& why) {
  const mode_t permissions = seen.present ? seen.permissions : kNewFilePermissions;
  std::string side;
  // No new file can go beside it: the user's own state folder takes it.
  const auto inStateFolder = [&] { return CopyToStateFolder(fs, name, session.Api(), session.Handle()); };
  try {
    side = WriteSideFile(fs, name, RenderingOf(session.Api(), session.Handle(), name), permissions);
  } catch (const EFCreateError&) {
    side = inStateFolder();
    if (side.empty()) throw;
  } catch (const EWriteError&) {
    side = inStateFolder();
    if (side.empty()) throw;
  }
  throw ESavedAside(name + " was changed by another program and is no longer the register read at the start (" + why +
                        "). It is left as it is; this session's register is saved in " + side,
                    side);
}

// Puts back a file that a save in place left incomplete, and says so.
// Returns why the register may be neither read nor saved ("" when it may).
// REQUIRES: the exclusive lock is held.
std::string RecoverUnderLock(FileSystem& fs, const DataFolder& place, const std::string& name) {
  Recovery recovery = RecoverInterruptedSave(fs, place, name);
  if (!recovery.notice.empty()) TellUser(recovery.notice);
  return std::move(recovery.refusal);
}

// A lock for a reading: one that another program holds too long, or that
// is not a lock file at all, refuses the reading; where no lock may be had
// at all, no save can be under way either.
// THROWS EFOpenError "Cannot read file <name>: <why>".
void RequireReadingLock(const DataFileLock& lock, const std::string& name) {
  if (!lock.ReadingMayGoOn()) throw EFOpenError("Cannot read file " + name + ": " + lock.Problem());
}

// Why the file seen again is no register to merge with; empty when it is one
// (or absent).
std::string NoRegisterBecause(const Look& look) {
  switch (look.kind) {
    case Look::kFolder: return "it is a folder now";
    case Look::kUnreadable: return "it cannot be read: " + look.why;
    case Look::kEmpty: return "it is empty now";
    case Look::kAbsent:
    case Look::kRegister: break;
  }
  return {};
}

// The folder of the data file `name`, opened before anything is read (the
// save goes there), with a save in place that was cut short put back.
// THROWS EFOpenError when a journal there may not be applied, or the lock
// cannot be had.
std::shared_ptr<const DataFolder> OpenRecovered(FileSystem& fs, const std::string& name) {
  std::shared_ptr<const DataFolder> place = DataFolder::Open(fs, name);
  if (InterruptedSaveMayExist(fs, *place)) {
    const DataFileLock exclusive(fs, *place);
    RequireReadingLock(exclusive, name);
    if (std::string refusal = RecoverUnderLock(fs, *place, name); !refusal.empty())
      throw EFOpenError("Cannot read file " + name + ": " + refusal);
  }
  return place;
}

struct StampedRead {
  std::optional<FileContent> content;  // nothing when there is no data file
  FileStamp stamp;
};

// Reads the data file in `place` and stamps what was read; `mayMap` lets a
// large file be mapped rather than copied. A mapped file cut short while it
// is hashed is read again, copied.
// REQUIRES: the shared lock is held.
StampedRead ReadStamped(FileSystem& fs, const std::string& name, const std::shared_ptr<const DataFolder>& place,
                        const StartCheck& checkStart, bool mayMap) {
  StampedRead read;
  read.stamp.place = place;
  read.stamp.readAt = Now();
  const DataFolder& in = *place;
  struct stat before, after;
  const bool statedBefore = fs.StatAt(in.Descriptor(), in.FileName(), &before, 0) == 0;
  read.content = mayMap ? ReadDataFileContentAt(fs, in.Descriptor(), in.FileName(), name, checkStart)
                        : [&]() -> std::optional<FileContent> {
                            std::optional<std::vector<uint8_t>> bytes =
                                ReadDataFileAt(fs, in.Descriptor(), in.FileName(), name, checkStart);
                            if (!bytes) return std::nullopt;
                            return FileContent(std::move(*bytes));
                          }();
  if (!read.content) {
    read.stamp.folder = statedBefore && S_ISDIR(before.st_mode);
    return read;
  }
  const bool statedAfter = fs.StatAt(in.Descriptor(), in.FileName(), &after, 0) == 0;
  read.stamp.present = true;
  if (const MappedFile* mapping = read.content->Mapping()) {
    read.stamp.hash = HashOfReadBytes(read.content->Data(), read.content->Size(),
                                      [mapping](size_t begin, size_t end) { mapping->Release(begin, end); });
    if (mapping->CutShort()) return ReadStamped(fs, name, place, checkStart, false);
  } else {
    read.stamp.hash = HashOfReadBytes(read.content->Data(), read.content->Size());
  }
  if (statedAfter) {
    read.stamp.identity = FileIdentity::Of(after);
    read.stamp.permissions = after.st_mode & 07777;
    read.stamp.owner = after.st_uid;
    read.stamp.group = after.st_gid;
  }
  // A file that changed while it was read has no identity to trust later;
  // only its hash then tells whether it is still what was read.
  read.stamp.identityKnown = statedBefore && statedAfter && S_ISREG(after.st_mode) &&
                             FileIdentity::Of(before) == FileIdentity::Of(after) &&
                             static_cast<size_t>(after.st_size) == read.content->Size();
  return read;
}

}  // namespace

RegisterRead ReadRegisterFile(FileSystem& fs, const std::string& name, const StartCheck& checkStart) {
  const std::shared_ptr<const DataFolder> place = OpenRecovered(fs, name);
  const DataFileLock lock(fs, *place, DataFileLock::Mode::kShared);
  RequireReadingLock(lock, name);
  StampedRead stamped = ReadStamped(fs, name, place, checkStart, false);
  RegisterRead read;
  read.stamp = std::move(stamped.stamp);
  if (stamped.content) read.content = std::move(*stamped.content).TakeBytes();
  return read;
}

RegisterLoad LoadRegisterFile(FileSystem& fs, const std::string& name, std::unique_ptr<EngineTable>& table) {
  const std::shared_ptr<const DataFolder> place = OpenRecovered(fs, name);
  const StartCheck checkStart = EngineStartCheck(table);
  // Held until the engine has read the mapping too: a save in place (by
  // another Cadastro program) then waits, as it waits for any reading.
  const DataFileLock lock(fs, *place, DataFileLock::Mode::kShared);
  RequireReadingLock(lock, name);
  StampedRead read = ReadStamped(fs, name, place, checkStart, true);
  RegisterLoad loaded;
  const auto found = [&] {
    loaded.stamp = read.stamp;
    if (!read.content) return RegisterLoad::Found::kNothing;
    return read.content->Empty() ? RegisterLoad::Found::kEmpty : RegisterLoad::Found::kLoaded;
  };
  loaded.found = found();
  if (loaded.found != RegisterLoad::Found::kLoaded) return loaded;
  if (!table) table = std::make_unique<EngineTable>(EngineLibrary::Load());
  if (const MappedFile* mapping = read.content->Mapping()) {
    try {
      table->Load(*read.content);
    } catch (const EDBClient&) {
      // Refused over the zeros of a file cut short: the refusal is not the
      // file's; it is read again below.
      if (!mapping->CutShort()) throw;
    }
    if (!mapping->CutShort()) {
      read.content->Release();
      return loaded;
    }
    read = ReadStamped(fs, name, place, checkStart, false);
    loaded.found = found();
    if (loaded.found != RegisterLoad::Found::kLoaded) return loaded;
  }
  table->Load(*read.content);
  return loaded;
}

StartCheck EngineStartCheck(std::unique_ptr<EngineTable>& table) {
  return [&table](const uint8_t* start, size_t length) {
    if (!table) table = std::make_unique<EngineTable>(EngineLibrary::Load());
    table->CheckStart(start, length);
  };
}

RegisterSaved SaveRegisterFile(FileSystem& fs, const std::string& name, const FileStamp& seen, EngineTable& session,
                               RegisterBase base) {
  // The folder the register was read in; a stamp without one (there was no
  // reading) has it resolved now.
  const std::shared_ptr<const DataFolder> place = seen.place ? seen.place : DataFolder::Open(fs, name);
  // A save without the lock, or past a journal that may not be applied, is
  // refused; the session's register is kept as after any failed save.
  const auto refuse = [&](const std::string& why) {
    WriteOrKeepInStateFolder(fs, name, session.Api(), session.Handle(),
                             [&] { throw EWriteError("Cannot write file " + name + ": " + why); });
  };
  const DataFileLock lock(fs, *place);
  if (!lock.Held()) refuse(lock.Problem());
  if (std::string refusal = RecoverUnderLock(fs, *place, name); !refusal.empty()) refuse(refusal);
  // A name that leads elsewhere than at the start is never written through.
  if (std::string why = place->LinkChangedBecause(fs, name); !why.empty()) SaveAside(fs, name, seen, session, why);
  Look look = LookAgain(fs, name, *place, seen);

  // As read, or removed since: nothing of anyone else's is in the way.
  if (SameAsSeen(look, seen) || look.kind == Look::kAbsent) {
    WriteOrKeepInStateFolder(fs, name, session.Api(), session.Handle(),
                             [&] { Write(fs, name, place, seen, session.Api(), session.Handle()); });
    return RegisterSaved::kWritten;
  }
  if (std::string why = NoRegisterBecause(look); !why.empty()) SaveAside(fs, name, seen, session, why);
  MergedRegister merged =
      MergeRegister(session.Api(), session.Handle(), base, look.content.data(), look.content.size());
  // A session that found no register shares with one created meanwhile the
  // initial rows they both started from, or, when the other started from
  // the bare columns (cadastro-tool), nothing: then all it holds is its own.
  if (!merged.table && !SeenRegister(seen))
    merged = MergeRegister(session.Api(), session.Handle(), RegisterBase{}, look.content.data(), look.content.size());
  if (!merged.table) SaveAside(fs, name, seen, session, merged.status.Reason());
  // The merged table holds all it needs: the disk's bytes are not kept
  // through the write.
  std::vector<uint8_t>().swap(look.content);
  WriteOrKeepInStateFolder(fs, name, session.Api(), merged.table.get(),
                           [&] { Write(fs, name, place, seen, session.Api(), merged.table.get()); });
  return RegisterSaved::kMerged;
}

}  // namespace cadastro
