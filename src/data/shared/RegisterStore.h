// RegisterStore: where a register is kept between sessions, and how a
// session's changes reach it. A session (the window's dataset, the tool's
// register) loads the register into an engine table through its store,
// hands the store every post and deletion, and closes it with what is
// left; it never needs to know which store it has.
//
// A data file's store keeps the changes in the table and writes the
// register once, at the end, merged with what others saved meanwhile. A
// server's store sends each change at once, or keeps it on the desk while
// the server cannot be reached, and tells of other desks' changes as they
// come.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineTable.h"
#include "Exceptions.h"

namespace cadastro {

class FileSystem;

// Where a session's register is: the data file's name (a register on a
// server names its copies kept on the desk after it), and the file system
// it goes through (null: the real one).
// `desk` is a session that stays open beside others (the window's): it
// hears of their changes, and what a store cannot take at once is kept on
// the desk until it can.
struct RegisterPlace {
  std::string fileName;
  FileSystem* fs = nullptr;
  bool desk = false;
};

// When and by whom a log entry was made, where the store knows it.
struct LogStamp {
  std::string when;  // "2026-12-19 01:02:03", the session's time zone; empty for
                     // an entry brought from a data file, which has no time
  std::string who;   // the database user
};

enum class RegisterFound {
  kNothing,  // no register there yet (no data file)
  kEmpty,    // an empty data file: nothing was loaded
  kLoaded,   // the register is in the table
};

enum class RegisterSaved {
  kWritten,  // the register was as read (or gone): the session's written as it is
  kMerged,   // someone else's saves kept, the session's changes merged onto them
};

// What others changed that a catch-up took into the table.
enum class CaughtUp {
  kNothing,  // nothing new
  kAdded,    // log entries added from where the table's log ended
  kReread,   // the table read again whole: its view must be set up again
};

// The store refused a change over what it holds; nothing was written. The
// session gives the message in its own name.
class EChangeRefused : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

using StoredValues = std::vector<std::optional<std::string>>;

// A change the user made and the store never received, at the close: the
// values of a new client (`edited` empty) or of a change of stored row
// `edited`.
struct UnsentRow {
  StoredValues values;
  std::optional<ds_row> edited;
};

class RegisterStore {
 public:
  RegisterStore() = default;
  RegisterStore(const RegisterStore&) = delete;
  RegisterStore& operator=(const RegisterStore&) = delete;
  virtual ~RegisterStore() = default;

  // A name of the register for people ("cadastro.xml", "the server's
  // register").
  virtual std::string Name() const = 0;

  // Loads the register into `table` (made when needed); `stamps`, when
  // given, gets one stamp per log entry where the store keeps them.
  // THROWS what reading the store throws (EFOpenError, EDBClient,
  // EServerUnreachable, EServerError).
  virtual RegisterFound Load(std::unique_ptr<EngineTable>& table, std::vector<LogStamp>* stamps) = 0;
  // The session starts from `table` as it is now (its register, or the
  // rows a session made up when the store held none).
  virtual void Opened(const EngineTable& table) = 0;

  // A post: a new client, or the change of stored row `row` in which
  // `changed` tells the cells the user set. The table's row that holds it.
  // THROWS EDatabaseError, nothing changed, when the store refuses it.
  virtual ds_row Insert(EngineTable& table, const StoredValues& values) = 0;
  virtual ds_row Modify(EngineTable& table, ds_row row, const StoredValues& values,
                        const std::vector<bool>& changed) = 0;
  // The deletion of stored row `row`; nothing when the client was deleted
  // elsewhere meanwhile. THROWS as Insert does.
  virtual std::optional<ds_row> Delete(EngineTable& table, ds_row row) = 0;

  // Takes in what others changed since; nothing when the store has nothing
  // to read again from (a session's own file).
  virtual std::optional<CaughtUp> CatchUp(EngineTable& table) = 0;
  // A descriptor that becomes readable when others announce changes; -1
  // when the store has no announcements.
  virtual int AnnouncementSocket() const { return -1; }
  // Whether a catch-up would find something: announcements arrived, or
  // changes kept here were sent now that the store can be reached again
  // (sent here, while a row may be being changed: only the catch-up
  // changes the table). THROWS EServerError while the store cannot be
  // reached; nothing is lost then.
  virtual bool ChangesWaiting() { return false; }
  // What the user is to be told of the store's own doing (changes kept on
  // the desk, changes the store refused); each line once.
  virtual std::string TakeNotice() { return {}; }

  // Writes the session's changes into the store as one (`table` was loaded
  // through this store, or made up when it held nothing, and changed only
  // by inserts, modifications and deletions since).
  // THROWS what the store's write throws.
  virtual RegisterSaved Save(EngineTable& table) = 0;
  // The session ends. `table` is null when the opening made none;
  // `opened` tells whether the opening finished; `handedOver` is the
  // packet an unfinished opening loaded; `unsent` the row being changed.
  // THROWS ESavedAside when what the session holds is kept somewhere other
  // than the store, and what Save throws.
  virtual void Close(EngineTable* table, bool opened, const std::vector<uint8_t>& handedOver,
                     const std::optional<UnsentRow>& unsent) = 0;
};

}  // namespace cadastro
