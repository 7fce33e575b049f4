// Recognising a packet's form and handing it to its reader or writer. No
// exception leaves here: running out of memory is reported as DS_ENOMEM.
#include "Packet.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "BinaryFormat.h"
#include "BinaryReader.h"
#include "BinaryWriter.h"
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

}  // namespace

int ReadPacket(const uint8_t* bytes, size_t length, TableData& out, std::string& error) {
  out.clear();
  error.clear();
  std::string why;
  int status;
  try {
    if (length == 0 || bytes == nullptr) {
      why = "the packet is empty";
      status = DS_EBADPACKET;
    } else if (length >= sizeof binary::kMagic &&
               std::memcmp(bytes, binary::kMagic, sizeof binary::kMagic) == 0) {
      status = ReadBinaryPacket(bytes, length, out, why);
    } else if (const size_t start = XmlStart(bytes, length); start < length) {
      status = ReadXmlPacket(bytes, length, start, out, why);
    } else {
      why = "the bytes begin with neither the binary signature nor an XML declaration";
      status = DS_EBADPACKET;
    }
  } catch (const std::bad_alloc&) {
    status = DS_ENOMEM;
  } catch (const std::exception& e) {
    // The table refused to grow (more rows or text than it can address).
    why = e.what();
    status = DS_EBADPACKET;
  }
  if (status != DS_OK) {
    out.clear();
    error = status == DS_ENOMEM ? "Out of memory while reading a data packet" : kPrefix + why;
  }
  return status;
}

int RenderPacket(const TableData& table, int form, std::string& out, std::string& error) {
  out.clear();
  const int status = RenderPacketInPieces(
      table, form,
      [&out](std::string_view piece) {
        out.append(piece.data(), piece.size());
        return true;
      },
      error);
  if (status != DS_OK) out.clear();
  return status;
}

int RenderPacketInPieces(const TableData& table, int form, const std::function<bool(std::string_view)>& sink,
                         std::string& error) {
  error.clear();
  int status;
  try {
    switch (form) {
      case DS_FORM_BINARY: {
        std::string whole;
        status = RenderBinaryPacket(table, whole, error);
        if (status == DS_OK && !sink(whole)) status = DS_ESTOPPED;
        break;
      }
      case DS_FORM_XML: status = RenderXmlPacketInPieces(table, true, sink, error); break;
      case DS_FORM_XML_UTF8: status = RenderXmlPacketInPieces(table, false, sink, error); break;
      default:
        error = "Unknown stream form " + std::to_string(form);
        return DS_EARG;
    }
  } catch (const std::bad_alloc&) {
    error = "Out of memory while rendering a data packet";
    status = DS_ENOMEM;
  } catch (const std::exception& e) {
    error = std::string("Cannot render the data packet: ") + e.what();
    status = DS_EINTERNAL;
  }
  if (status == DS_ESTOPPED && error.empty()) error = "The receiver of the rendering stopped it";
  return status;
}

}  // namespace ds
