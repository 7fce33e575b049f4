// ZipMemoryFile: minizip's file functions over bytes in memory, so that an
// archive is read from the bytes already loaded (a file or a fuzzer's input)
// and written into a buffer that the data layer then saves safely.
#pragma once

#include <ioapi.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace cadastro {

// The bytes of one archive and the position minizip is at. Reading never goes
// past `bytes`; writing (when `output` is set) replaces and extends *output.
struct ZipMemoryFile {
  std::string_view bytes;
  std::string* output = nullptr;
  size_t position = 0;
};

// Functions for unzOpen2_64 / zipOpen2_64 whose opaque pointer is `file`;
// the path given to those calls is not used. `file` must outlive the archive.
zlib_filefunc64_def ZipMemoryFunctions(ZipMemoryFile* file);

}  // namespace cadastro
