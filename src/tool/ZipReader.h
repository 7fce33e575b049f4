// ZipReader: the parts of a zip archive (an XLSX or ODS file) held in memory,
// read with minizip. A part is inflated piece by piece and handed over as it
// comes, so that no part is ever held whole; the bytes actually inflated are
// counted against a cap for each part and one for all the parts read through
// one reader, so that a zip bomb stops at the cap however small the sizes
// its directory claims. A part whose bytes do not match their checksum, or
// whose compressed data breaks off, is refused as damaged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace cadastro {

struct ZipLimits {
  uint64_t partBytes;   // the most one part may unpack to
  uint64_t totalBytes;  // the most all the parts read through one reader may unpack to
};

// A real sheet of a million clients unpacks to a few hundred MiB.
constexpr ZipLimits kSheetZipLimits{uint64_t{1} << 30, uint64_t{2} << 30};

// How the parts are named: an ODS file's names are exact; an XLSX package's
// compare without regard to the case of ASCII letters.
enum class ZipPartNames { kExact, kIgnoringAsciiCase };

class ZipReader {
 public:
  using BytesFn = std::function<void(std::string_view piece)>;

  // `bytes` must outlive the reader; `fileName` names the archive in messages.
  // THROWS ToolFailure when the bytes are no zip archive, or one cut short
  // (its directory, at its end, is missing or damaged), one holding two
  // entries of one name, or a workbook saved with a password (which its
  // program writes as an OLE compound file holding the encrypted zip).
  ZipReader(std::string_view bytes, std::string fileName, ZipPartNames names, ZipLimits limits = kSheetZipLimits);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::string& FileName() const { return fileName_; }
  // THROWS ToolFailure saying that the file is protected by a password and
  // must be saved without one.
  [[noreturn]] void RefuseProtectedByPassword() const;
  // How far into the archive's bytes minizip has read.
  size_t Position() const;
  bool Has(const std::string& part) const;
  // Inflates `part`, handing each piece to `onBytes` in order. Whatever
  // `onBytes` throws passes through.
  // THROWS ToolFailure when the part is missing, damaged, or would unpack to
  // more than a cap allows.
  void Read(const std::string& part, const BytesFn& onBytes);

 private:
  struct Archive;
  [[noreturn]] void Refuse(const std::string& why) const;
  void IndexEntries();
  std::string Key(const std::string& part) const;
  // Makes `part` minizip's current entry; false when the archive has none.
  bool Locate(const std::string& part);

  std::unique_ptr<Archive> archive_;
  std::string fileName_;
  ZipPartNames names_;
  ZipLimits limits_;
  struct Entry {
    std::string name;          // as the archive writes it
    uint64_t directoryOffset;  // where minizip finds it again
    uint64_t number;
  };
  std::map<std::string, Entry> entries_;  // by Key()
  uint64_t totalRead_ = 0;
};

}  // namespace cadastro
