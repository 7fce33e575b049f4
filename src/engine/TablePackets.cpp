// The table's side of reading and rendering packets; the formats themselves
// live in packet/. Kept apart from Table.cpp so that code using tables
// without packets does not pull the packet readers in.
#include <system_error>
#include <utility>

#include "Packet.h"
#include "Table.h"

namespace ds {
namespace {

// Smaller tables fold on first use in a few milliseconds.
constexpr size_t kBackgroundFoldRows = 65536;

}  // namespace

Status Table::load(const uint8_t* bytes, size_t length, const PageRelease& pages) {
  TableData content;
  Status read = ReadPacket(bytes, length, content, pages);
  if (!read.ok()) {
    clear();
    return read;
  }
  adopt(std::move(content));
  // A register is searched by its leading column, its name: in a large
  // table that column is folded on worker threads from now on, so that the
  // first search need not wait for all of it. Others are folded on first use.
  if (data().row_count() >= kBackgroundFoldRows && data().column_count() > 0) {
    try {
      background_.start(data(), 0);
    } catch (const std::system_error&) {
      // No thread to be had: the column is folded on first use instead.
    }
  }
  return Status::Ok();
}

Status Table::render(std::string& out) const { return RenderPacket(data(), stream_form_, out); }

Status Table::render_to(const std::function<bool(std::string_view)>& sink) const {
  return RenderPacketInPieces(data(), stream_form_, sink);
}

}  // namespace ds
