/*
 * Validates the pieces of a decoded packet before a table may hold them, and words each refusal as
 * a BadPacket status. The column and parameter checks share one pattern: the name is vetted first,
 * then the other properties, and only then is it entered in the caller's NameSet, so a refused
 * item never counts as a duplicate later. The cell check yields the text to store. CheckLog works
 * on a whole table, so it must run after the rows and the log are filled in.
 */
#include "PacketChecks.h"

#include <unicode/uchar.h>

#include "Text.h"
#include "Utf8.h"
#include "Utf8Scan.h"

namespace ds {
namespace packet {

namespace {

constexpr size_t kQuotedMax = 60;

// Joins the set bits with plus signs, in table order: inserted and replaced together read
// "inserted+replaced".
std::string StatusText(unsigned status) {
  if (status == 0) return "unchanged";
  std::string text;
  const struct {
    unsigned bit;
    const char* word;
  } kWords[] = {{DS_ROW_INSERTED, "inserted"},
                {DS_ROW_MODIFIED, "modified"},
                {DS_ROW_DELETED, "deleted"},
                {DS_ROW_REPLACED, "replaced"}};
  for (const auto& w : kWords) {
    if (status & w.bit) {
      if (!text.empty()) text += '+';
      text += w.word;
    }
  }
  return text;
}

// Inserted and modified bits don't matter here; a row drops out only once it is deleted or
// superseded by a newer version.
bool Visible(unsigned status) { return (status & (DS_ROW_DELETED | DS_ROW_REPLACED)) == 0; }

Status CheckName(std::string_view name, const char* what) {
  if (name.empty()) {
    return Status::BadPacket(std::string(what) + " has an empty name");
  }
  // Validity is tested before NUL because the scan stops at the first malformed byte, and because
  // only the NUL message quotes the name.
  const TextScan scan = ScanUtf8(name.data(), name.size());
  if (!scan.valid) {
    return Status::BadPacket(std::string(what) + " name is not valid UTF-8");
  }
  if (scan.has_nul) {
    return Status::BadPacket(std::string(what) + " name " + Quoted(name) + " holds a NUL character");
  }
  return Status::Ok();
}

}  // namespace

std::string Quoted(std::string_view name) {
  if (name.size() <= kQuotedMax) return "'" + std::string(name) + "'";
  // The limit counts bytes, without the quotes and dots. If a two-byte character fills bytes 59
  // and 60, name[60] is a continuation byte, so the cut moves back to 59 and the whole character
  // is dropped.
  size_t cut = kQuotedMax;
  // Do not split a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(name.substr(0, cut)) + "...'";
}

// Folds one code point at a time and stores the folded form, so "Nome" and "NOME" collide. The
// folding is one to one: "ß" does not match "ss".
bool NameSet::add(std::string_view name) {
  std::u32string folded;
  folded.reserve(name.size());
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  size_t left = name.size();
  while (left > 0) {
    char32_t c;
    size_t n = utf8::Decode(p, left, c);
    if (n == 0) {  // not reached for checked names; keep the byte as it is
      // Puts the byte in the low surrogate range, 0xC3 becoming 0xDCC3, which no valid UTF-8
      // decodes to, so it can't be mistaken for a real character.
      c = 0xDC00 + *p;
      n = 1;
    }
    folded += static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    p += n;
    left -= n;
  }
  return folded_.insert(std::move(folded)).second;
}

Status CheckColumn(const Column& column, NameSet& names) {
  if (Status s = CheckName(column.name, "a column"); !s.ok()) return s;
  const std::string name = Quoted(column.name);
  if (column.type != DS_TYPE_STRING) {
    return Status::BadPacket("column " + name + " has the unknown type " + std::to_string(column.type));
  }
  if (column.width < kMinWidth || column.width > kMaxWidth) {
    return Status::BadPacket("column " + name + " has the width " + std::to_string(column.width) + ", not between " +
                             std::to_string(kMinWidth) + " and " + std::to_string(kMaxWidth));
  }
  if (column.attributes & ~kKnownAttributes) {
    return Status::BadPacket("column " + name + " has unknown attribute bits " +
                             std::to_string(column.attributes & ~kKnownAttributes));
  }
  // Comes last because add() changes the set; every earlier refusal leaves it as it was.
  if (!names.add(column.name)) {
    return Status::BadPacket("the column name " + name + " appears twice");
  }
  return Status::Ok();
}

Status CheckParam(const Param& param, NameSet& names) {
  if (Status s = CheckName(param.name, "a parameter"); !s.ok()) return s;
  // Unlike the name, the value may be empty: the scan of an empty text is valid.
  const TextScan scan = ScanUtf8(param.value.data(), param.value.size());
  if (!scan.valid || scan.has_nul) {
    return Status::BadPacket("the value of parameter " + Quoted(param.name) +
                             (scan.valid ? " holds a NUL character" : " is not valid UTF-8"));
  }
  if (!names.add(param.name)) {
    return Status::BadPacket("the parameter " + Quoted(param.name) + " appears twice");
  }
  return Status::Ok();
}

Status CheckStatus(unsigned status) {
  if (status & ~kKnownStatus) {
    return Status::BadPacket("unknown row status " + std::to_string(status));
  }
  return Status::Ok();
}

Status StoredCellText(std::string_view text, size_t code_points, const Column& column, std::string& scratch,
                      std::string_view& stored) {
  // Blanks at the end count too, since the length is compared before any trimming: "ab" with four
  // blanks is 6 characters and fails a width of 5.
  if (code_points > static_cast<size_t>(column.width)) {
    return Status::BadPacket("the text has " + std::to_string(code_points) + " characters, more than the width " +
                             std::to_string(column.width) + " of column " + Quoted(column.name));
  }
  if (!text.empty() && text.back() == ' ') {
    // Trailing blanks: the table's own rule decides what stays.
    scratch = NormaliseText(text, column.width);
    // The view points into `scratch` here but into the caller's `text` in the other branch, so
    // both must stay alive and unchanged while `stored` is in use.
    stored = scratch;
  } else {
    stored = text;
  }
  return Status::Ok();
}

Status CheckLog(const TableData& table) {
  const size_t rows = table.row_count();
  size_t created = 0;
  for (const LogEntry& e : table.log) {
    // Deletes only mark an existing row, so they add nothing to the count.
    if (e.kind == DS_LOG_INSERT || e.kind == DS_LOG_MODIFY) ++created;
  }
  // Keeps the subtraction below from wrapping, and bounds `next`: it advances once per created row
  // and so can't run past the end of `expected`.
  if (created > rows) {
    return Status::BadPacket("the change log adds " + std::to_string(created) + " rows but the packet holds only " +
                             std::to_string(rows));
  }

  std::vector<uint8_t> expected(rows, 0);
  // With 5 rows and 2 created, rows 0 to 2 were there before and the log must create row 3, then
  // row 4.
  size_t next = rows - created;  // the first row the log creates
  for (size_t i = 0; i < table.log.size(); ++i) {
    const LogEntry& e = table.log[i];
    auto where = [i] { return "change log entry " + std::to_string(i) + ": "; };
    switch (e.kind) {
      case DS_LOG_INSERT:
        if (e.row != next) {
          return Status::BadPacket(where() + "inserts row " + std::to_string(e.row) + ", but the next new row is row " +
                                   std::to_string(next));
        }
        expected[next++] = DS_ROW_INSERTED;
        break;
      case DS_LOG_MODIFY:
        if (e.row != next) {
          return Status::BadPacket(where() + "stores a new version as row " + std::to_string(e.row) +
                                   ", but the next new row is row " + std::to_string(next));
        }
        // The range test must come first, as it guards the index into `expected`. It compares with
        // `next`, not `rows`, because later rows have not been created at this point of the
        // replay.
        if (e.replaced >= next || !Visible(expected[e.replaced])) {
          return Status::BadPacket(where() + "modifies row " + std::to_string(e.replaced) +
                                   (e.replaced >= next ? ", which does not exist at that point"
                                                       : ", which is no longer visible at that point"));
        }
        // A new version of a row that is still an insert stays an insert.
        expected[next++] = static_cast<uint8_t>(DS_ROW_MODIFIED | (expected[e.replaced] & DS_ROW_INSERTED));
        // The old version keeps its other bits. If row 3 is inserted and then modified as row 4,
        // row 3 ends as inserted+replaced and row 4 as inserted+modified.
        expected[e.replaced] |= DS_ROW_REPLACED;
        break;
      case DS_LOG_DELETE:
        if (e.row >= next || !Visible(expected[e.row])) {
          return Status::BadPacket(
              where() + "deletes row " + std::to_string(e.row) +
              (e.row >= next ? ", which does not exist at that point" : ", which is no longer visible at that point"));
        }
        expected[e.row] |= DS_ROW_DELETED;
        break;
      default: return Status::BadPacket(where() + "has the unknown kind " + std::to_string(e.kind));
    }
  }
  for (size_t r = 0; r < rows; ++r) {
    const unsigned status = table.status(static_cast<ds_row>(r));
    // Compares for equality, so a stray bit on a row the log never touches fails too; with an
    // empty log every row must be unchanged.
    if (status != expected[r]) {
      return Status::BadPacket("row " + std::to_string(r) + " is stored as " + StatusText(status) +
                               " but the change log makes it " + StatusText(expected[r]));
    }
  }
  return Status::Ok();
}

}  // namespace packet
}  // namespace ds
