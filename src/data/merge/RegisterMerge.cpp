// The merge of one session's changes onto the register on disk. First the
// disk version is checked to be the same register carried further (columns,
// shared rows, shared log); then the session's own log is replayed entry by
// entry, with a map from the session's new rows to the rows they became in
// the merged table.
#include "RegisterMerge.h"

#include <cstring>
#include <vector>

#include "ErasedRow.h"

namespace cadastro {
namespace {

constexpr ds_row kNoRow = 0xFFFFFFFFu;

std::string RowText(size_t row) { return std::to_string(row + 1); }

class Merge {
 public:
  Merge(const EngineApi& api, const ds_table* session, RegisterBase base) : api_(api), session_(session), base_(base) {}

  MergedRegister Run(const uint8_t* disk, size_t size) {
    MergedRegister out;
    OwnedTable merged(api_.ds_create(), TableDeleter{&api_});
    if (!merged) return Failed("the engine is out of memory");
    merged_ = merged.get();
    if (int rc = api_.ds_load(merged_, disk, size); rc != DS_OK)
      return Failed(std::string("it is not a register: ") + api_.ds_error_text(merged_, rc));
    if (MergeStatus step = CheckSharedPart(); !step.IsDone()) return Failed(step);
    if (MergeStatus step = Replay(); !step.IsDone()) return Failed(step);
    if (MergeStatus step = CarryErasures(); !step.IsDone()) return Failed(step);
    out.table = std::move(merged);
    out.deletionsAlreadyMade = deletionsAlreadyMade_;
    out.deletionsOfChangedClients = deletionsOfChangedClients_;
    return out;
  }

 private:
  static MergedRegister Failed(MergeStatus status) {
    MergedRegister out;
    out.status = std::move(status);
    return out;
  }
  static MergedRegister Failed(std::string reason) { return Failed(MergeStatus::Refused(std::move(reason))); }

  // ---- The check ----

  MergeStatus CheckSharedPart() {
    if (MergeStatus step = CheckColumns(); !step.IsDone()) return step;
    if (api_.ds_row_count(merged_) < base_.rows) return MergeStatus::Refused("it holds fewer rows than were read");
    if (api_.ds_log_count(merged_) < base_.logEntries)
      return MergeStatus::Refused("its change log is shorter than the one read");
    for (size_t i = 0; i < base_.logEntries; ++i) {
      ds_log_entry a{}, b{};
      if (api_.ds_get_log(session_, i, &a) != DS_OK || api_.ds_get_log(merged_, i, &b) != DS_OK || a.kind != b.kind ||
          a.row != b.row || a.replaced != b.replaced)
        return MergeStatus::Refused("its change log differs at entry " + RowText(i));
    }
    const std::vector<unsigned> sessionMade = StatusesMadeSince(session_);
    const std::vector<unsigned> diskMade = StatusesMadeSince(merged_);
    for (size_t r = 0; r < base_.rows; ++r) {
      const ds_row row = static_cast<ds_row>(r);
      unsigned a = 0, b = 0;
      if (api_.ds_row_status(session_, row, &a) != DS_OK || api_.ds_row_status(merged_, row, &b) != DS_OK ||
          (a & ~sessionMade[r]) != (b & ~diskMade[r]))
        return MergeStatus::Refused("row " + RowText(r) + " has another status than when it was read");
      if (!SameValues(row) && !ErasedOnOneSide(row))
        return MergeStatus::Refused("row " + RowText(r) + " differs from the one read");
    }
    return {};
  }

  MergeStatus CheckColumns() const {
    const int count = api_.ds_column_count(session_);
    if (api_.ds_column_count(merged_) != count) return MergeStatus::Refused("it has other columns");
    for (int c = 0; c < count; ++c) {
      ds_column a{}, b{};
      if (api_.ds_get_column(session_, c, &a) != DS_OK || api_.ds_get_column(merged_, c, &b) != DS_OK ||
          std::strcmp(a.name, b.name) != 0 || a.type != b.type || a.width != b.width || a.attributes != b.attributes)
        return MergeStatus::Refused("it has other columns");
    }
    return {};
  }

  // The status bits that `table`'s log entries after the shared part put on
  // the shared rows: a deletion marks its row deleted, a modification marks
  // the earlier version replaced. Without them a shared row has the status
  // it had when it was read.
  std::vector<unsigned> StatusesMadeSince(const ds_table* table) const {
    std::vector<unsigned> made(base_.rows, 0);
    const size_t count = api_.ds_log_count(table);
    for (size_t i = base_.logEntries; i < count; ++i) {
      ds_log_entry e{};
      if (api_.ds_get_log(table, i, &e) != DS_OK) continue;
      if (e.kind == DS_LOG_DELETE && e.row < base_.rows) made[e.row] |= DS_ROW_DELETED;
      if (e.kind == DS_LOG_MODIFY && e.replaced < base_.rows) made[e.replaced] |= DS_ROW_REPLACED;
    }
    return made;
  }

  bool SameValues(ds_row row) const {
    const int count = api_.ds_column_count(session_);
    for (int c = 0; c < count; ++c) {
      ds_value a{}, b{};
      if (api_.ds_get_value(session_, row, c, &a) != DS_OK || api_.ds_get_value(merged_, row, c, &b) != DS_OK)
        return false;
      if (a.is_null != b.is_null) return false;
      if (!a.is_null && (a.length != b.length || std::memcmp(a.text, b.text, a.length) != 0)) return false;
    }
    return true;
  }

  // A shared row that one side erased is the other side's explained change
  // (see ErasedRow.h): its texts are gone on that side for good.
  // The rows this session erased are remembered for CarryErasures.
  bool ErasedOnOneSide(ds_row row) {
    if (IsErasedRow(api_, merged_, row)) return true;
    if (!IsErasedRow(api_, session_, row)) return false;
    erasedHere_.push_back(row);
    return true;
  }

  // ---- The replay ----

  MergeStatus Replay() {
    // Which row replaced which in the disk version, grown as the replay adds
    // versions: the way from a row to its newest version.
    successor_.assign(api_.ds_row_count(merged_), kNoRow);
    const size_t diskLog = api_.ds_log_count(merged_);
    for (size_t i = 0; i < diskLog; ++i) {
      ds_log_entry e{};
      if (api_.ds_get_log(merged_, i, &e) == DS_OK && e.kind == DS_LOG_MODIFY && e.replaced < successor_.size())
        successor_[e.replaced] = e.row;
    }
    rowInMerged_.assign(api_.ds_row_count(session_) - base_.rows, kNoRow);

    const size_t count = api_.ds_log_count(session_);
    for (size_t i = base_.logEntries; i < count; ++i) {
      ds_log_entry e{};
      if (int rc = api_.ds_get_log(session_, i, &e); rc != DS_OK) return EngineFailure(session_, rc);
      MergeStatus step;
      switch (e.kind) {
        case DS_LOG_INSERT: step = Insert(e.row); break;
        case DS_LOG_MODIFY: step = Modify(e.replaced, e.row); break;
        case DS_LOG_DELETE: step = Delete(e.row); break;
        default: step = MergeStatus::Refused("this session's change log holds an unknown entry");
      }
      if (!step.IsDone()) return step;
    }
    return {};
  }

  // A client this session erased is erased in the merged register too, with
  // every version the other program made of it meanwhile: the newest, when
  // still shown, is deleted first.
  MergeStatus CarryErasures() {
    for (const ds_row erased : erasedHere_) {
      for (ds_row row = erased; row != kNoRow; row = row < successor_.size() ? successor_[row] : kNoRow) {
        if (Visible(row))
          if (int rc = api_.ds_delete(merged_, row); rc != DS_OK) return EngineFailure(merged_, rc);
        if (int rc = api_.ds_blank_row(merged_, row); rc != DS_OK) return EngineFailure(merged_, rc);
      }
    }
    return {};
  }

  MergeStatus Insert(ds_row sessionRow) {
    ds_row added = 0;
    if (MergeStatus step = Store(sessionRow, &added); !step.IsDone()) return step;
    return Map(sessionRow, added);
  }

  MergeStatus Modify(ds_row sessionOld, ds_row sessionNew) {
    ds_row target = 0;
    if (MergeStatus step = NewestVersion(sessionOld, &target); !step.IsDone()) return step;
    if (!Visible(target)) return Insert(sessionNew);  // deleted on disk: the edit comes back

    std::vector<ds_value> values;
    if (MergeStatus step = ValuesOf(sessionNew, values); !step.IsDone()) return step;
    ds_row added = 0;
    if (int rc = api_.ds_modify(merged_, target, values.data(), static_cast<int>(values.size()), &added); rc != DS_OK)
      return EngineFailure(merged_, rc);
    Grow(added);
    successor_[target] = added;
    return Map(sessionNew, added);
  }

  MergeStatus Delete(ds_row sessionRow) {
    ds_row own = 0, target = 0;
    if (MergeStatus step = MergedRow(sessionRow, &own); !step.IsDone()) return step;
    if (MergeStatus step = NewestVersion(sessionRow, &target); !step.IsDone()) return step;
    if (!Visible(target)) {
      ++deletionsAlreadyMade_;
      return {};
    }
    // Changed by the other session since this one read it: the edit is
    // never lost to a deletion, whichever session saves first.
    if (target != own) {
      ++deletionsOfChangedClients_;
      return {};
    }
    if (int rc = api_.ds_delete(merged_, target); rc != DS_OK) return EngineFailure(merged_, rc);
    return {};
  }

  // Inserts a copy of the session's row into the merged table.
  MergeStatus Store(ds_row sessionRow, ds_row* added) {
    std::vector<ds_value> values;
    if (MergeStatus step = ValuesOf(sessionRow, values); !step.IsDone()) return step;
    if (int rc = api_.ds_insert(merged_, values.data(), static_cast<int>(values.size()), added); rc != DS_OK)
      return EngineFailure(merged_, rc);
    Grow(*added);
    return {};
  }

  // The session row's values, borrowed from the session table (which this
  // merge never changes, so they stay valid).
  MergeStatus ValuesOf(ds_row sessionRow, std::vector<ds_value>& values) const {
    values.assign(static_cast<size_t>(api_.ds_column_count(session_)), ds_value{});
    for (size_t c = 0; c < values.size(); ++c)
      if (int rc = api_.ds_get_value(session_, sessionRow, static_cast<int>(c), &values[c]); rc != DS_OK)
        return EngineFailure(session_, rc);
    return {};
  }

  // The row of the merged table that the session knew as `sessionRow`: a
  // shared row keeps its id, a row of the session's own is looked up in the
  // map.
  MergeStatus MergedRow(ds_row sessionRow, ds_row* out) const {
    if (sessionRow < base_.rows) {
      *out = sessionRow;
      return {};
    }
    const size_t own = sessionRow - base_.rows;
    if (own >= rowInMerged_.size() || rowInMerged_[own] == kNoRow)
      return MergeStatus::Refused("this session's change log names a row it never stored");
    *out = rowInMerged_[own];
    return {};
  }

  // The newest version, in the merged table, of what the session knew as
  // `sessionRow`: a shared row keeps its id, a row of the session's own is
  // looked up in the map; then the replacements are followed to their end.
  MergeStatus NewestVersion(ds_row sessionRow, ds_row* out) const {
    ds_row row = 0;
    if (MergeStatus step = MergedRow(sessionRow, &row); !step.IsDone()) return step;
    // Each step moves to a row stored later, so the walk ends.
    for (;;) {
      unsigned status = 0;
      if (int rc = api_.ds_row_status(merged_, row, &status); rc != DS_OK) return EngineFailure(merged_, rc);
      if (!(status & DS_ROW_REPLACED)) break;
      if (row >= successor_.size() || successor_[row] == kNoRow || successor_[row] <= row)
        return MergeStatus::Refused("row " + RowText(row) + " is marked replaced, but no newer version is logged");
      row = successor_[row];
    }
    *out = row;
    return {};
  }

  bool Visible(ds_row row) const {
    unsigned status = 0;
    return api_.ds_row_status(merged_, row, &status) == DS_OK && !(status & (DS_ROW_DELETED | DS_ROW_REPLACED));
  }

  MergeStatus Map(ds_row sessionRow, ds_row merged) {
    if (sessionRow < base_.rows || sessionRow - base_.rows >= rowInMerged_.size())
      return MergeStatus::Refused("this session's change log stores a row below the ones it read");
    rowInMerged_[sessionRow - base_.rows] = merged;
    return {};
  }

  void Grow(ds_row added) {
    if (added >= successor_.size()) successor_.resize(static_cast<size_t>(added) + 1, kNoRow);
  }

  MergeStatus EngineFailure(const ds_table* table, int rc) const {
    return MergeStatus::Refused(std::string("the merge failed: ") + api_.ds_error_text(table, rc));
  }

  const EngineApi& api_;
  const ds_table* session_;
  const RegisterBase base_;
  ds_table* merged_ = nullptr;
  std::vector<ds_row> successor_;    // merged row -> the row that replaced it
  std::vector<ds_row> rowInMerged_;  // session row - base.rows -> merged row
  size_t deletionsAlreadyMade_ = 0;
  size_t deletionsOfChangedClients_ = 0;
  std::vector<ds_row> erasedHere_;  // shared rows this session erased, the disk not
};

}  // namespace

RegisterBase BaseOf(const EngineApi& api, const ds_table* table) {
  return RegisterBase{api.ds_row_count(table), api.ds_log_count(table)};
}

MergedRegister MergeRegister(const EngineApi& api, const ds_table* session, RegisterBase base, const uint8_t* disk,
                             size_t size) {
  if (api.ds_row_count(session) < base.rows || api.ds_log_count(session) < base.logEntries) {
    MergedRegister out;
    out.status = MergeStatus::Refused("this session holds fewer rows than it read");
    return out;
  }
  return Merge(api, session, base).Run(disk, size);
}

}  // namespace cadastro
