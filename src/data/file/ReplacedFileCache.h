// ReplacedFileCache: the cached pages of a large data file that a save is
// about to replace, dropped while the new content is being written.
//
// When a rename replaces a file, the kernel evicts the old file's cached
// pages as the old file goes, after the new one is in place; for a register
// of hundreds of megabytes that is tens of milliseconds spent between the
// new file's arrival and the end of the program. The pages are of no use
// once the save has begun, so they are dropped on a thread of their own
// while the save renders and writes, and the rename finds little left to
// evict. Only a save that replaces the file needs this: a session that
// changed nothing saves nothing, and the file stays cached for the next start.
#pragma once

#include <string>
#include <thread>

namespace cadastro {

class ReplacedFileCache {
 public:
  // Starts dropping the cached pages of `file` in the folder open as
  // `folder`, if it is a regular file large enough to matter. A hint only:
  // nothing here fails.
  ReplacedFileCache(int folder, const std::string& file);
  // Waits for the drop, so that it never runs beside the rename.
  ~ReplacedFileCache();
  ReplacedFileCache(const ReplacedFileCache&) = delete;
  ReplacedFileCache& operator=(const ReplacedFileCache&) = delete;

 private:
  std::thread drop_;
};

}  // namespace cadastro
