/*
 * Times two operations on the bytes of one XML file: parsing them with pugixml and saving them
 * durably. The file is read once, outside the timings, and the same buffer then serves both steps
 * in each run. The medians of the runs are returned, and any failure ends the measurement with an
 * exception.
 */
#include "FileBaselines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <stdexcept>
#include <vector>

#include "Measure.h"

namespace bench {
namespace {

void WriteAndSync(const std::string& folder, const std::vector<char>& bytes) {
  const std::string temporary = folder + "/.baseline.tmp";
  const std::string target = folder + "/baseline.xml";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + temporary);
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from what was accepted.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      throw std::runtime_error("cannot write " + temporary);
    }
    done += static_cast<size_t>(n);
  }
  // The order matters: the data is on disk before the rename, so the target name never points at
  // contents that were not yet synced.
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0)
    throw std::runtime_error("cannot save " + target);
  // Syncing the folder makes the rename itself durable; a folder that cannot be opened is passed
  // over.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace

FileBaselines MeasureFileBaselines(const std::string& xmlPath, const std::string& folder, int runs) {
  std::ifstream in(xmlPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + xmlPath);

  FileBaselines out;
  std::vector<double> parse, save;
  WriteAndSync(folder, bytes);  // so that every timed save replaces a file
  for (int r = 0; r < runs; ++r) {
    {
      // A new document for each run, in its own block so that freeing the tree falls outside both
      // timings.
      pugi::xml_document doc;
      const int64_t start = NowNs();
      const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
      parse.push_back(MsBetween(start, NowNs()));
      if (!result) throw std::runtime_error("pugixml rejects " + xmlPath + ": " + result.description());
    }
    // The file written before is replaced, as the program replaces its own.
    const int64_t start = NowNs();
    WriteAndSync(folder, bytes);
    save.push_back(MsBetween(start, NowNs()));
  }
  unlink((folder + "/baseline.xml").c_str());
  out.parseMs = Median(parse);
  out.writeSyncMs = Median(save);
  return out;
}

}  // namespace bench
