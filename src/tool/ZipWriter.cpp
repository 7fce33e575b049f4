/*
 * Assembles a zip archive by letting minizip write into a string that Archive owns. Each entry
 * takes Begin, then Write as often as needed, then End; Finish comes once, last, and leaves the
 * writer without an open archive. A step that minizip reports as failed throws std::runtime_error
 * through Check.
 */
#include "ZipWriter.h"

#include <zip.h>

#include <ctime>
#include <stdexcept>

#include "ZipMemoryFile.h"
#include "Translate.h"

namespace cadastro {
namespace {

void Check(int result, const char* step) {
  if (result != ZIP_OK) throw std::runtime_error(Format(Tr("Cannot assemble the archive: %1 failed"), Tr(step)));
}

}  // namespace

struct ZipWriter::Archive {
  std::string bytes;
  ZipMemoryFile file;
  zipFile zip = nullptr;
  ~Archive() {
    // Reached when Finish was not called; `bytes` and `file` still exist while this body runs, so
    // zipClose can write into them.
    if (zip) zipClose(zip, nullptr);
  }
};

ZipWriter::ZipWriter() : archive_(std::make_unique<Archive>()) {
  archive_->file.output = &archive_->bytes;
  zlib_filefunc64_def functions = ZipMemoryFunctions(&archive_->file);
  archive_->zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (!archive_->zip) throw std::runtime_error(Tr("Cannot assemble the archive"));
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::Begin(const std::string& name, bool stored) {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  // minizip wants the full year but counts months from 0 as std::tm does: January 2025 comes as
  // 125 and 0 and is passed as 2025 and 0.
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  Check(zipOpenNewFileInZip64(archive_->zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0),
        TrLater("starting an entry"));
}

void ZipWriter::Write(std::string_view bytes) {
  Check(zipWriteInFileInZip(archive_->zip, bytes.data(), static_cast<unsigned>(bytes.size())), TrLater("writing an entry"));
}

void ZipWriter::End() { Check(zipCloseFileInZip(archive_->zip), TrLater("ending an entry")); }

std::string ZipWriter::Finish() {
  const int closed = zipClose(archive_->zip, nullptr);
  // Cleared before Check can throw, so that ~Archive does not close the same handle twice.
  archive_->zip = nullptr;
  Check(closed, TrLater("writing the directory"));
  return std::move(archive_->bytes);
}

}  // namespace cadastro
