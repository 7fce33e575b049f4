// Recognising a packet's form and handing it to its reader or writer. No
// exception leaves here: what is thrown becomes a status through the
// engine's one mapping (ExceptionStatus.h).
#include "Packet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "BinaryFormat.h"
#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "ExceptionStatus.h"
#include "XmlReader.h"
#include "XmlWriter.h"

namespace ds {

namespace {

constexpr const char* kPrefix = "Invalid data packet: ";

bool IsBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// Where the XML declaration starts, or `length` when the bytes do not begin
// (after an optional byte-order mark and blanks) with one.
size_t XmlStart(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  while (i < length && IsBlank(bytes[i])) ++i;
  if (length - i >= 6 && std::memcmp(bytes + i, "<?xml", 5) == 0 && IsBlank(bytes[i + 5])) return i;
  return length;
}

// True when `bytes` may be the first `length` bytes of a packet: a beginning
// of the binary signature, or of an XML declaration after an optional
// byte-order mark and blanks.
bool CouldBeginPacket(const uint8_t* bytes, size_t length) {
  const size_t magic = std::min(length, sizeof binary::kMagic);
  if (magic > 0 && std::memcmp(bytes, binary::kMagic, magic) == 0) return true;
  static const uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
  size_t i = 0;
  const size_t bom = std::min(length, sizeof kBom);
  if (bom > 0 && std::memcmp(bytes, kBom, bom) == 0) i = bom;
  if (i == length) return true;
  while (i < length && IsBlank(bytes[i])) ++i;
  static const char kDeclaration[] = "<?xml";
  const size_t rest = std::min(length - i, sizeof kDeclaration - 1);
  if (std::memcmp(bytes + i, kDeclaration, rest) != 0) return false;
  return length - i <= sizeof kDeclaration - 1 || IsBlank(bytes[i + sizeof kDeclaration - 1]);
}

const char* const kNeitherForm =
    "the bytes begin with neither the binary signature nor an XML declaration";

}  // namespace

Status CheckPacketStart(const uint8_t* bytes, size_t length) {
  if (length == 0) return Status::Ok();
  if (!CouldBeginPacket(bytes, length)) return Status::BadPacket(std::string(kPrefix) + kNeitherForm);
  // An XML packet holds no NUL anywhere: one in its first bytes (a valid
  // start, then a file's hole of zeros) already decides it.
  if (XmlStart(bytes, length) < length) {
    if (const void* nul = std::memchr(bytes, 0, length))
      return Status::BadPacket(std::string(kPrefix) + XmlNulMessage(static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes)));
  }
  return Status::Ok();
}

Status ReadPacket(const uint8_t* bytes, size_t length, TableData& out, const PageRelease& pages) {
  out.clear();
  Status status;
  try {
    if (length == 0 || bytes == nullptr) {
      status = Status::BadPacket("the packet is empty");
    } else if (length >= sizeof binary::kMagic && std::memcmp(bytes, binary::kMagic, sizeof binary::kMagic) == 0) {
      status = ReadBinaryPacket(bytes, length, out);
    } else if (const size_t start = XmlStart(bytes, length); start < length) {
      status = ReadXmlPacket(bytes, length, start, out, pages);
    } else {
      status = Status::BadPacket(kNeitherForm);
    }
  } catch (...) {
    status = StatusOfCurrentException("reading a data packet");
  }
  if (status.ok()) return status;
  out.clear();
  // A reader that ran out of memory without throwing gives no message.
  if (status.code() == DS_ENOMEM && status.message().empty())
    return Status::NoMemory("Out of memory while reading a data packet");
  if (status.code() != DS_EBADPACKET) return status;
  return std::move(status).prefixed(kPrefix);
}

namespace {

// Runs `render`, turning what it throws into the rendering's failure.
template <typename Render>
Status Rendered(Render render) {
  try {
    return render();
  } catch (...) {
    return StatusOfCurrentException("rendering a data packet");
  }
}

Status UnknownForm(int form) { return Status::BadArgument("Unknown stream form " + std::to_string(form)); }

}  // namespace

Status RenderPacket(const TableData& table, int form, std::string& out) {
  // Straight into `out`, each writer reserving what it needs once.
  out.clear();
  Status status = Rendered([&] {
    switch (form) {
      case DS_FORM_BINARY: return RenderBinaryPacket(table, out);
      case DS_FORM_XML: return RenderXmlPacket(table, true, out);
      case DS_FORM_XML_UTF8: return RenderXmlPacket(table, false, out);
      default: return UnknownForm(form);
    }
  });
  if (!status.ok()) out.clear();
  return status;
}

Status RenderPacketInPieces(const TableData& table, int form, const std::function<bool(std::string_view)>& sink) {
  return Rendered([&] {
    switch (form) {
      case DS_FORM_BINARY: return RenderBinaryPacketInPieces(table, sink);
      case DS_FORM_XML: return RenderXmlPacketInPieces(table, true, sink);
      case DS_FORM_XML_UTF8: return RenderXmlPacketInPieces(table, false, sink);
      default: return UnknownForm(form);
    }
  });
}

}  // namespace ds
