/*
 * Opens a zip archive over bytes in memory and inflates one named part at a time into a callback.
 * Read finds the entry, checks its claimed size and packing method, then inflates it, counting
 * what really comes out before handing each piece on. Failures that minizip or the caps report in
 * Read leave through Refuse, which puts the file's name before the reason. The running total
 * carries over between parts, so whether a part fits depends on those read earlier.
 */
#include "ZipReader.h"

#include <unzip.h>

#include <vector>

#include "ToolErrors.h"
#include "Translate.h"
#include "ZipMemoryFile.h"

namespace cadastro {
namespace {

constexpr size_t kPieceBytes = size_t{256} * 1024;
constexpr uint64_t kMiB = uint64_t{1024} * 1024;

// Rounds down: 1 GiB reads as "1024 MiB", and a cap below 1 MiB as "0 MiB".
std::string Mebibytes(uint64_t bytes) { return std::to_string(bytes / kMiB) + " MiB"; }

}  // namespace

struct ZipReader::Archive {
  ZipMemoryFile file;
  unzFile zip = nullptr;
  // `file` lives in the same heap object as the handle, so the pointer given to minizip stays
  // valid until unzClose returns.
  ~Archive() {
    if (zip) unzClose(zip);
  }
};

ZipReader::ZipReader(std::string_view bytes, std::string fileName, ZipLimits limits)
    : archive_(std::make_unique<Archive>()), fileName_(std::move(fileName)), limits_(limits) {
  archive_->file.bytes = bytes;
  zlib_filefunc64_def functions = ZipMemoryFunctions(&archive_->file);
  archive_->zip = unzOpen2_64(fileName_.c_str(), &functions);
  if (!archive_->zip)
    Refuse(Tr("it is not a zip archive, or one cut short or damaged (its table of contents, at the "
              "end of the file, cannot be read)"));
}

// Defaulted here, where Archive is complete; unique_ptr could not delete it from the header.
ZipReader::~ZipReader() = default;

void ZipReader::Refuse(const std::string& why) const {
  // TRANSLATORS: %1 is a file's name, %2 why it cannot be read.
  throw ToolFailure(Format(Tr("%1 cannot be read: %2"), fileName_, why));
}

size_t ZipReader::Position() const { return archive_->file.position; }

bool ZipReader::Has(const std::string& part) const {
  // The 1 makes the match case-sensitive: an entry saved as "XL/workbook.xml" is not found as
  // "xl/workbook.xml".
  return unzLocateFile(archive_->zip, part.c_str(), 1) == UNZ_OK;
}

void ZipReader::Read(const std::string& part, const BytesFn& onBytes) {
  unzFile zip = archive_->zip;
  if (unzLocateFile(zip, part.c_str(), 1) != UNZ_OK) Refuse(Format(Tr("it holds no %1"), part));
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    Refuse(Format(Tr("the entry of %1 is damaged"), part));
  // The claimed size is checked first, so that an honest bomb is refused
  // before any work; the bytes actually inflated are counted below.
  const auto tooLarge = [&](uint64_t size) {
    // totalRead_ grows only by parts that passed this check, so the subtraction cannot wrap. With
    // caps of 1024 MiB a part and 2048 MiB in all, and 1536 MiB already read, a part of 600 MiB is
    // refused because only 512 MiB are left.
    return size > limits_.partBytes || size > limits_.totalBytes - totalRead_;
  };
  const std::string overCap = Format(Tr("%1 unpacks to more than a part may (%2 each, %3 in all)"), part,
                                     Mebibytes(limits_.partBytes), Mebibytes(limits_.totalBytes));
  if (tooLarge(info.uncompressed_size)) Refuse(overCap);
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    Refuse(Format(Tr("%1 is packed in a way zip readers seldom know (method %2); save the file again"), part,
                  info.compression_method));
  if (unzOpenCurrentFile(zip) != UNZ_OK) Refuse(Format(Tr("%1 is encrypted or damaged"), part));

  std::vector<char> piece(kPieceBytes);
  uint64_t partRead = 0;
  for (;;) {
    const int got = unzReadCurrentFile(zip, piece.data(), static_cast<unsigned>(piece.size()));
    if (got < 0) {
      unzCloseCurrentFile(zip);
      Refuse(Format(Tr("%1 is damaged (its compressed data breaks off or is corrupt)"), part));
    }
    if (got == 0) break;
    partRead += static_cast<uint64_t>(got);
    if (tooLarge(partRead)) {
      unzCloseCurrentFile(zip);
      Refuse(overCap);
    }
    try {
      onBytes(std::string_view(piece.data(), static_cast<size_t>(got)));
    } catch (...) {
      // Ends the entry, and with it its inflate state, before the callback's exception goes on
      // unchanged.
      unzCloseCurrentFile(zip);
      throw;
    }
  }
  totalRead_ += partRead;
  // A part that inflates to other bytes than the ones written (or fewer than
  // its entry claims) fails its checksum here.
  if (unzCloseCurrentFile(zip) != UNZ_OK || partRead != info.uncompressed_size)
    Refuse(Format(Tr("%1 is damaged (its bytes do not match the checksum they were saved with)"), part));
}

}  // namespace cadastro
