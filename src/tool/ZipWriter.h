// ZipWriter: a zip archive assembled in memory with minizip, entry by entry,
// each written in pieces. The archive's bytes are then saved by the caller
// (through the data layer, so that a failed save leaves no half file).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace cadastro {

class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an entry, stored as it is (`stored`) or deflated, with no extra
  // field: an OpenDocument file's first entry must be so.
  void Begin(const std::string& name, bool stored);
  void Write(std::string_view bytes);
  void End();
  // Writes the archive's directory and hands over its bytes.
  std::string Finish();

 private:
  struct Archive;
  std::unique_ptr<Archive> archive_;
};

}  // namespace cadastro
