// The table's side of reading and rendering packets; the formats themselves
// live in packet/. Kept apart from Table.cpp so that code using tables
// without packets does not pull the packet readers in.
#include "Packet.h"
#include "Table.h"

namespace ds {

int Table::load(const uint8_t* bytes, size_t length) {
  TableData content;
  std::string error;
  int rc = ReadPacket(bytes, length, content, error);
  if (rc != DS_OK) {
    adopt(TableData());
    if (error.empty()) error = "The data packet cannot be read";
    return fail(rc, error);
  }
  adopt(std::move(content));
  return DS_OK;
}

int Table::render(std::string& out) const {
  std::string error;
  const int rc = RenderPacket(data_, stream_form_, out, error);
  if (rc != DS_OK) return fail(rc, error.empty() ? "The table cannot be rendered" : error);
  return DS_OK;
}

int Table::render_to(const std::function<bool(std::string_view)>& sink) const {
  std::string error;
  const int rc = RenderPacketInPieces(data_, stream_form_, sink, error);
  if (rc != DS_OK) return fail(rc, error.empty() ? "The table cannot be rendered" : error);
  return DS_OK;
}

}  // namespace ds
