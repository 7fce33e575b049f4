/*
 * Serves minizip's file calls from a ZipMemoryFile, which comes back to each function as the
 * opaque pointer. Whether `output` is set decides which buffer counts as the archive. Read, Write
 * and Seek share one position and keep it within the buffer, which the subtractions in Read and
 * Seek rely on to stay above zero.
 */
#include "ZipMemoryFile.h"

#include <cstring>

namespace cadastro {
namespace {

ZipMemoryFile& File(voidpf opaque) { return *static_cast<ZipMemoryFile*>(opaque); }

size_t Size(const ZipMemoryFile& file) { return file.output ? file.output->size() : file.bytes.size(); }

voidpf Open(voidpf opaque, const void*, int) { return opaque; }

uLong Read(voidpf opaque, voidpf, void* buffer, uLong size) {
  ZipMemoryFile& file = File(opaque);
  const char* data = file.output ? file.output->data() : file.bytes.data();
  // With 10 bytes left, a request for 64 copies 10 and returns 10, and the next one returns 0.
  const size_t left = Size(file) - file.position;
  const size_t count = size < left ? size : left;
  if (count > 0) std::memcpy(buffer, data + file.position, count);
  file.position += count;
  return static_cast<uLong>(count);
}

uLong Write(voidpf opaque, voidpf, const void* buffer, uLong size) {
  ZipMemoryFile& file = File(opaque);
  if (!file.output) return 0;
  // minizip seeks back to fill in an entry's checksum and sizes, so a write may land inside the
  // buffer; it grows only by what passes its end.
  if (file.position + size > file.output->size()) file.output->resize(file.position + size);
  std::memcpy(file.output->data() + file.position, buffer, size);
  file.position += size;
  return size;
}

ZPOS64_T Tell(voidpf opaque, voidpf) { return File(opaque).position; }

long Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  ZipMemoryFile& file = File(opaque);
  size_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file.position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = Size(file);
  // minizip seeks within the archive only; a position past its end is a
  // damaged archive's offset, refused here rather than read from.
  if (offset > Size(file) - base) return -1;
  // In a 100-byte archive at position 40, a seek of 60 from the current position lands on 100,
  // while 61 is refused and leaves the position alone.
  file.position = base + static_cast<size_t>(offset);
  return 0;
}

int Close(voidpf, voidpf) { return 0; }
int TestError(voidpf, voidpf) { return 0; }

}  // namespace

zlib_filefunc64_def ZipMemoryFunctions(ZipMemoryFile* file) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = Open;
  functions.zread_file = Read;
  functions.zwrite_file = Write;
  functions.ztell64_file = Tell;
  functions.zseek64_file = Seek;
  functions.zclose_file = Close;
  functions.zerror_file = TestError;
  functions.opaque = file;
  return functions;
}

}  // namespace cadastro
