/*
 * Keeps a login's changes to one register in a text file in the user's state folder. Read parses
 * the whole file into a list and Write replaces the whole file with the list it gets, an empty
 * list removing it. Neither takes the lock: a caller that reads, alters and writes back has to
 * hold the one from Lock throughout, or another process's changes may be lost in between. LineOf
 * and ChangeOf are each other's reverse and must change together, along with the format line.
 */
#include "ServerOutbox.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Exceptions.h"
#include "SystemErrorText.h"
#include "PrivateStateFile.h"
#include "StateFolder.h"
#include "Translate.h"

namespace cadastro {
namespace {

// The file: a first line naming the format and the register, then one line
// per change, its fields apart by tabs:
//   kind identity base row madeBy heldBack changed client value0 value1 value2
// A missing number or name is "-"; a text is "=" followed by the text with
// backslash, tab, line feed and carriage return escaped.
constexpr const char kFormat[] = "cadastro-outbox 1";

// Neither '/' nor '.' passes, so the identity cannot lead the path out of the state folder.
bool IsRegisterIdentity(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!(isxdigit(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

// An absent text and an empty one stay apart: the first gives "-", the second "=", and the text
// "-" gives "=-". With tabs and line feeds escaped, a value cannot break the fields or lines that
// Read splits at.
std::string Escaped(const std::optional<std::string>& text) {
  if (!text) return "-";
  std::string out = "=";
  for (char c : *text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(const std::string& field) {
  if (field == "-") return std::nullopt;
  if (field.empty() || field[0] != '=') throw EDatabaseError("bad text");
  std::string out;
  for (size_t i = 1; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // Steps on to the letter after the backslash; a backslash that ends the field has none.
    if (++i == field.size()) throw EDatabaseError("bad escape");
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: throw EDatabaseError("bad escape");
    }
  }
  return out;
}

std::string Number(const std::optional<size_t>& n) { return n ? std::to_string(*n) : "-"; }

std::optional<size_t> ReadNumber(const std::string& field) {
  if (field == "-") return std::nullopt;
  // Checked before the conversion because stoull would also take leading blanks, a sign, or digits
  // followed by other text.
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos)
    throw EDatabaseError("bad number");
  return static_cast<size_t>(std::stoull(field));
}

// Empty fields are kept, so the count is always one more than the tabs: "a\t\tb" gives "a", "" and
// "b". ChangeOf relies on this when it counts fields.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

std::string LineOf(const OutboxChange& c) {
  const char kind = c.kind == OutboxChange::Kind::kInsert ? 'I' : c.kind == OutboxChange::Kind::kModify ? 'M' : 'D';
  std::string changed;
  // Writes exactly three digits, a missing flag counting as 0: a list holding only true gives
  // "100".
  for (size_t i = 0; i < 3; ++i) changed += i < c.changed.size() && c.changed[i] ? '1' : '0';
  std::string line = std::string(1, kind) + "\t" + c.identity + "\t" + Number(c.base) + "\t" +
                     Number(c.row ? std::optional<size_t>(*c.row) : std::nullopt) + "\t" +
                     (c.madeBy.empty() ? "-" : c.madeBy) + "\t" + (c.heldBack ? "1" : "0") + "\t" + changed + "\t" +
                     Escaped(c.client);
  for (size_t i = 0; i < 3; ++i) line += "\t" + Escaped(i < c.values.size() ? c.values[i] : std::nullopt);
  return line + "\n";
}

OutboxChange ChangeOf(const std::string& line) {
  const std::vector<std::string> f = SplitTabs(line);
  // Eleven fields: eight up to the client, then the three values.
  if (f.size() != 11 || f[0].size() != 1 || f[6].size() != 3) throw EDatabaseError("bad line");
  OutboxChange c;
  switch (f[0][0]) {
    case 'I': c.kind = OutboxChange::Kind::kInsert; break;
    case 'M': c.kind = OutboxChange::Kind::kModify; break;
    case 'D': c.kind = OutboxChange::Kind::kDelete; break;
    default: throw EDatabaseError("bad kind");
  }
  c.identity = f[1];
  if (c.identity.empty()) throw EDatabaseError("no identity");
  c.base = ReadNumber(f[2]);
  if (const std::optional<size_t> row = ReadNumber(f[3])) c.row = static_cast<ds_row>(*row);
  if (f[4] != "-") c.madeBy = f[4];
  c.heldBack = f[5] == "1";
  // Flags are written for every kind but read back for a modification only; an insertion or
  // deletion returns with `changed` empty.
  if (c.kind == OutboxChange::Kind::kModify)
    for (char bit : f[6]) c.changed.push_back(bit == '1');
  c.client = Unescaped(f[7]).value_or("");
  for (size_t i = 8; i < 11; ++i) c.values.push_back(Unescaped(f[i]));
  return c;
}

// A login as it can stand in a file name: letters, digits and '_' as they
// are, every other byte as %XX.
std::string LoginInName(const std::string& login) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char letter : login) {
    // As a signed char, a byte above 127 could give a negative index into kHex below.
    const auto c = static_cast<unsigned char>(letter);
    if (isalnum(c) || c == '_') {
      out += letter;
    } else {
      // '-' is 0x2d and becomes "%2d". '%' is itself written as "%25", so different logins give
      // different names.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool OutboxChange::operator==(const OutboxChange& o) const {
  return kind == o.kind && identity == o.identity && base == o.base && row == o.row && madeBy == o.madeBy &&
         client == o.client && values == o.values && changed == o.changed && heldBack == o.heldBack;
}

ServerOutbox::ServerOutbox(const std::string& registerIdentity, const std::string& login) {
  // The identity comes from the server: it names a file only when it is
  // what the server makes, hexadecimal digits and dashes.
  if (!IsRegisterIdentity(registerIdentity))
    throw EDatabaseError("The server gave a register identity that cannot name an outbox: " + registerIdentity);
  if (const int error = UserStateFolder(FileSystem::Posix(), folder_); error != 0)
    throw EDatabaseError(std::string("The state folder for the outbox cannot be made: ") + SystemErrorText(error));
  // Identity ab-12 and login desk.one give "outbox-ab-12-desk%2eone".
  path_ = folder_ + "/outbox-" + registerIdentity + "-" + LoginInName(login);
}

std::unique_ptr<ServerOutboxLock> ServerOutbox::Lock(const std::function<void()>& waiting) const {
  // The lock has a file of its own because Write removes or replaces the outbox, and a lock on
  // that file would stay with the old one.
  return std::make_unique<ServerOutboxLock>(path_ + ".lock", waiting);
}

// Existence is enough, since Write leaves no file for an empty list; the content is not looked at,
// so a damaged outbox counts as holding changes.
bool ServerOutbox::HoldsChanges() const {
  struct stat st {};
  return FileSystem::Posix().Lstat(path_, &st) == 0;
}

std::vector<OutboxChange> ServerOutbox::Read() const {
  OwnedFile file = OpenPrivateStateFile(path_, O_RDONLY);
  std::vector<OutboxChange> changes;
  if (!file.IsOpen()) return changes;
  std::string text;
  for (;;) {
    uint8_t buffer[65536];
    size_t got = 0;
    if (const int error = file.ReadUpTo(buffer, sizeof buffer, got))
      throw EDatabaseError(path_ + " cannot be read: " + SystemErrorText(error));
    text.append(reinterpret_cast<const char*>(buffer), got);
    // A short read is taken as the end of the file. 70000 bytes come as 65536 and 4464; exactly
    // 65536 need a second read that gets 0.
    if (got < sizeof buffer) break;
  }
  size_t start = 0;
  size_t number = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++number) {
    const std::string line = text.substr(start, end - start);
    if (number == 0) {
      if (line.rfind(kFormat, 0) != 0) throw EDatabaseError(Format(Tr("%1 is not an outbox of this program"), path_));
      continue;
    }
    try {
      // One bad line fails the whole read. Returning only the good ones would let the next Write
      // drop the rest for good.
      changes.push_back(ChangeOf(line));
    } catch (const EDatabaseError&) {
      throw EDatabaseError(Format(Tr("%1 is damaged at line %2; it is left as it is"), path_, number + 1));
    }
  }
  // Write ends every line with a line feed, so text left after the last one means the file was cut
  // short.
  if (start != text.size()) throw EDatabaseError(Format(Tr("%1 ends in an incomplete line; it is left as it is"), path_));
  return changes;
}

void ServerOutbox::Write(const std::vector<OutboxChange>& changes) const {
  FileSystem& fs = FileSystem::Posix();
  auto fail = [&](const std::string& what, int error) {
    throw EDatabaseError("The outbox " + path_ + " cannot be " + what + ": " + SystemErrorText(error));
  };
  if (changes.empty()) {
    // A file already gone is the result wanted, so ENOENT is no failure.
    if (fs.Unlink(path_) != 0 && errno != ENOENT) fail("removed", errno);
    if (const int error = SyncFolder(fs, folder_)) fail("synced", error);
    return;
  }
  std::string text = std::string(kFormat) + "\t" + path_.substr(path_.rfind('/') + 1) + "\n";
  for (const OutboxChange& c : changes) text += LineOf(c);
  // A new file made for this write only (a leftover of a killed writer,
  // which held the same lock, is ours to remove), then renamed over.
  const std::string next = path_ + ".new";
  if (fs.Unlink(next) != 0 && errno != ENOENT) fail("written", errno);
  // O_EXCL makes the open create the file or fail, so nothing already under that name is written
  // into.
  OwnedFile file = OpenPrivateStateFile(next, O_WRONLY | O_CREAT | O_EXCL);
  if (const int error = file.WriteAll(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
    fail("written", error);
  // The content must be on disk before the rename; otherwise a power cut could leave the outbox's
  // name on a file whose data never arrived.
  if (const int error = file.Sync()) fail("synced", error);
  if (const int error = file.Close()) fail("written", error);
  // The rename swaps the files in one step: a reader finds the old outbox or the new one, whole.
  // Any failure before it leaves the old one untouched.
  if (fs.Rename(next, path_) != 0) fail("written", errno);
  // Makes the rename itself last through a power cut. A failure here comes when the new outbox is
  // already in place.
  if (const int error = SyncFolder(fs, folder_)) fail("synced", error);
}

std::string NewChangeIdentity() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so it is called until
  // all 16 are there.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EDatabaseError(std::string("No random identity can be made for a change: ") + SystemErrorText(errno));
    }
    got += static_cast<size_t>(n);
  }
  // Sets the version 4 and, on the next line, the variant bits of a random UUID, keeping the other
  // bits: 0xab becomes 0x4b here, and 0xff becomes 0xbf there.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  // 32 hexadecimal digits, 4 dashes and the closing zero.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace cadastro
