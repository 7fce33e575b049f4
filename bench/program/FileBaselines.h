// Baselines for the two steps of the program that handle the whole data
// file: pugixml's bare parse of the same XML bytes (what reading the file
// cannot beat by much), and writing the same bytes the way a safe save must
// (a new file, every byte written, fsync, rename, fsync of the folder): the
// disk's own floor for closing.
#pragma once

#include <string>

namespace bench {

struct FileBaselines {
  double parseMs = 0;      // pugixml, default options, from memory
  double writeSyncMs = 0;  // write + fsync + rename + folder fsync
};

// Medians of `runs`. `folder` receives the written copies (removed after).
// THROWS std::runtime_error when the file cannot be read or written.
FileBaselines MeasureFileBaselines(const std::string& xmlPath, const std::string& folder, int runs);

}  // namespace bench
