/*
 * Opens a zip archive from bytes in memory, indexes its directory once, then inflates chosen parts
 * on demand. The constructor fills the index that later lookups and reads use, so a duplicate name
 * or a broken directory is refused before any part is handed out. Reading a part makes it
 * minizip's current entry, checks its claimed size and packing method, and passes bounded pieces
 * to the callback. A running total carried from part to part enforces the cap on the whole
 * archive. Failures found here leave as ToolFailure with the file's name in front.
 */
#include "ZipReader.h"

#include <unzip.h>

#include <algorithm>
#include <vector>

#include "AsciiCase.h"
#include "ToolErrors.h"
#include "Translate.h"
#include "ZipMemoryFile.h"

namespace cadastro {
namespace {

constexpr size_t kPieceBytes = size_t{256} * 1024;
constexpr uint64_t kMiB = uint64_t{1024} * 1024;

// Whole mebibytes, rounded down: a cap of 1 << 30 bytes reads "1024 MiB", and one under a mebibyte
// would read "0 MiB".
std::string Mebibytes(uint64_t bytes) { return std::to_string(bytes / kMiB) + " MiB"; }

// The signature that begins an OLE compound file: an encrypted workbook, or
// a workbook of the binary format (.xls) that came before XLSX.
constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
// The stream an encrypted workbook's compound file names, in UTF-16LE as its
// directory writes names.
constexpr std::string_view kEncryptionInfoName{"E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28};

}  // namespace

// Held through a pointer, so `file` keeps its address for minizip, which reads through it until
// unzClose. The destructor's body runs before the members go, so the archive closes while `file`
// still exists.
struct ZipReader::Archive {
  ZipMemoryFile file;
  unzFile zip = nullptr;
  ~Archive() {
    if (zip) unzClose(zip);
  }
};

ZipReader::ZipReader(std::string_view bytes, std::string fileName, ZipPartNames names, ZipLimits limits)
    : archive_(std::make_unique<Archive>()), fileName_(std::move(fileName)), names_(names), limits_(limits) {
  archive_->file.bytes = bytes;
  zlib_filefunc64_def functions = ZipMemoryFunctions(&archive_->file);
  archive_->zip = unzOpen2_64(fileName_.c_str(), &functions);
  // Looked at only once minizip has failed, to give a more useful reason. substr(0, ...) accepts
  // input shorter than the signature, even empty; it then simply compares unequal.
  if (!archive_->zip && bytes.substr(0, kCompoundFileSignature.size()) == kCompoundFileSignature) {
    if (bytes.find(kEncryptionInfoName) != std::string_view::npos) RefuseProtectedByPassword();
    Refuse(Tr("it is a workbook of the older binary format (.xls), not XLSX: save it again as XLSX"));
  }
  if (!archive_->zip)
    Refuse(Tr("it is not a zip archive, or one cut short or damaged (its table of contents, at the "
              "end of the file, cannot be read)"));
  IndexEntries();
}

void ZipReader::RefuseProtectedByPassword() const {
  Refuse(Tr("it is protected by a password; open it in its program and save it again without one"));
}

void ZipReader::IndexEntries() {
  unzFile zip = archive_->zip;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) Refuse(Tr("its table of contents is damaged"));
  // An archive without entries leaves the index empty, so Has answers false and Read refuses
  // whatever part is asked for.
  if (global.number_entry == 0) return;
  std::vector<char> name(size_t{1} << 16);  // a zip entry's name has at most 65535 bytes
  int at = unzGoToFirstFile(zip);
  for (; at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    unz64_file_pos position{};
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzGetFilePos64(zip, &position) != UNZ_OK)
      Refuse(Tr("its table of contents is damaged"));
    Entry entry{std::string(name.data(), std::min<size_t>(info.size_filename, name.size())),
                position.pos_in_zip_directory, position.num_of_file};
    // emplace keeps the earlier entry, and `place` then points at it, so both spellings can be
    // reported. Ignoring case, "xl/Styles.xml" after "xl/styles.xml" meets the same key and is
    // refused; with exact names the two stand side by side.
    const auto [place, added] = entries_.emplace(Key(entry.name), entry);
    if (!added && place->second.name == entry.name)
      Refuse(Format(Tr("it holds two entries named %1, which programs may read differently"), entry.name));
    if (!added)
      Refuse(Format(Tr("it holds both %1 and %2, one name in a workbook, whose names ignore case"), place->second.name,
                    entry.name));
  }
  if (at != UNZ_END_OF_LIST_OF_FILE) Refuse(Tr("its table of contents is damaged"));
}

// Indexing and lookup must both go through this key, or a part stored under one spelling would not
// be found under another.
std::string ZipReader::Key(const std::string& part) const {
  return names_ == ZipPartNames::kIgnoringAsciiCase ? AsciiLower(part) : part;
}

bool ZipReader::Locate(const std::string& part) {
  const auto found = entries_.find(Key(part));
  if (found == entries_.end()) return false;
  const unz64_file_pos position{found->second.directoryOffset, found->second.number};
  return unzGoToFilePos64(archive_->zip, &position) == UNZ_OK;
}

// Defined here because Archive is incomplete in the header, and unique_ptr needs the full type to
// delete it.
ZipReader::~ZipReader() = default;

void ZipReader::Refuse(const std::string& why) const {
  // TRANSLATORS: %1 is a file's name, %2 why it cannot be read.
  throw ToolFailure(Format(Tr("%1 cannot be read: %2"), fileName_, why));
}

size_t ZipReader::Position() const { return archive_->file.position; }

bool ZipReader::Has(const std::string& part) const { return entries_.count(Key(part)) > 0; }

void ZipReader::Read(const std::string& part, const BytesFn& onBytes) {
  unzFile zip = archive_->zip;
  if (!Locate(part)) Refuse(Format(Tr("it holds no %1"), part));
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    Refuse(Format(Tr("the entry of %1 is damaged"), part));
  // The claimed size is checked first, so that an honest bomb is refused
  // before any work; the bytes actually inflated are counted below.
  const auto tooLarge = [&](uint64_t size) {
    // The subtraction cannot wrap: totalRead_ grows only by sizes that passed this test. With 2048
    // MiB in all and 1536 already read, a part of 600 MiB is refused although it is under its own
    // cap of 1024.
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
    // Tested before the callback runs, so the handler never receives a piece that crosses a cap.
    if (tooLarge(partRead)) {
      unzCloseCurrentFile(zip);
      Refuse(overCap);
    }
    // The entry is closed before the handler's exception goes on, so minizip is not left with a
    // part open.
    try {
      onBytes(std::string_view(piece.data(), static_cast<size_t>(got)));
    } catch (...) {
      unzCloseCurrentFile(zip);
      throw;
    }
  }
  // Added once, at the part's end; until then tooLarge weighs partRead against the earlier parts
  // alone. The close comes first in the condition below, so it runs whether or not the sizes
  // agree.
  totalRead_ += partRead;
  // A part that inflates to other bytes than the ones written (or fewer than
  // its entry claims) fails its checksum here.
  if (unzCloseCurrentFile(zip) != UNZ_OK || partRead != info.uncompressed_size)
    Refuse(Format(Tr("%1 is damaged (its bytes do not match the checksum they were saved with)"), part));
}

}  // namespace cadastro
