/*
 * Keeps a cached pair of register files, XML and binary, for a given number of clients.
 * PrepareRegister tries to load both and compares their counts; if that fails it has them
 * generated and loads them again, so freshly written files pass the same test as cached ones. The
 * figures in the returned RegisterFile are taken from the loaded XML table and the files on disk.
 * Engine tables are owned by hand here, so each path out has to destroy what it created.
 */
#include "RegisterFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "RegisterBuilder.h"

namespace bench {
namespace {

bool ReadAll(const std::string& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes beside the target and renames at the end, so a run stopped halfway leaves no partial file
// under the name that later runs look for.
void WriteAll(const std::string& path, const unsigned char* bytes, size_t length) {
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + temporary);
  const bool ok = std::fwrite(bytes, 1, length, f) == length;
  // fclose stands first so that the file is closed even after a short write; it also flushes, so
  // its failure means lost data. The rename happens only when both succeeded.
  if (std::fclose(f) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
}

// Walks the stored rows rather than the view, and adds up the lengths of the values; nulls and
// cells that cannot be read count as nothing.
size_t TextBytes(const ds_table* t) {
  size_t total = 0;
  const size_t rows = ds_row_count(t);
  const int columns = ds_column_count(t);
  for (size_t r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      ds_value v{};
      if (ds_get_value(t, static_cast<ds_row>(r), c, &v) == DS_OK && !v.is_null) total += v.length;
    }
  }
  return total;
}

// The register as the generator makes it, rendered in both forms.
void Generate(const RegisterFile& file) {
  std::fprintf(stderr, "generating the register of %zu clients...\n", file.clients);
  datagen::RegisterShape shape;
  shape.clients = file.clients;
  datagen::RegisterCounts counts;
  std::string error;
  ds_table* t = datagen::BuildRegister(shape, counts, error);
  if (!t) throw std::runtime_error("generator: " + error);
  // Both forms are rendered from one table, so the two files describe the same rows.
  for (const auto& [form, path] : {std::pair{DS_FORM_XML, file.xmlPath}, std::pair{DS_FORM_BINARY, file.binaryPath}}) {
    unsigned char* bytes = nullptr;
    size_t length = 0;
    int rc = ds_set_stream_form(t, form);
    if (rc == DS_OK) rc = ds_render(t, &bytes, &length);
    if (rc != DS_OK) {
      // The message is copied into a string before the table it was asked from is destroyed.
      const std::string message = ds_error_text(t, rc);
      ds_destroy(t);
      throw std::runtime_error("render: " + message);
    }
    try {
      WriteAll(path, bytes, length);
    } catch (...) {
      // The rendered buffer is released through its table, so it has to go before the table does.
      ds_free(t, bytes);
      ds_destroy(t);
      throw;
    }
    ds_free(t, bytes);
  }
  ds_destroy(t);
}

}  // namespace

ds_table* LoadRegister(const std::string& path, std::string& error) {
  std::vector<char> bytes;
  if (!ReadAll(path, bytes)) {
    error = "cannot read " + path;
    return nullptr;
  }
  ds_table* t = ds_create();
  const int rc = ds_load(t, bytes.data(), bytes.size());
  if (rc != DS_OK) {
    error = path + ": " + ds_error_text(t, rc);
    ds_destroy(t);
    return nullptr;
  }
  return t;
}

RegisterFile PrepareRegister(const std::string& folder, const std::string& label, size_t clients) {
  RegisterFile file;
  file.label = label;
  file.clients = clients;
  file.xmlPath = folder + "/clients-" + label + ".xml";
  file.binaryPath = folder + "/clients-" + label + ".bin";
  // The result is ignored because the folder usually exists already; if it could not be made,
  // WriteAll fails with the path. Only the last level is created.
  mkdir(folder.c_str(), 0755);

  // A file is stale when the engine no longer reads it (its layout changed)
  // or it does not hold the size asked for.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    ds_table* xml = LoadRegister(file.xmlPath, error);
    ds_table* binary = xml ? LoadRegister(file.binaryPath, error) : nullptr;
    // With 10000 clients, both views must show 10000 rows. The stored rows may be more, but must
    // agree between the two files.
    const bool fresh = xml && binary && ds_view_count(xml) == clients && ds_view_count(binary) == clients &&
                       ds_row_count(xml) == ds_row_count(binary);
    if (fresh) {
      file.storedRows = ds_row_count(xml);
      file.visibleRows = ds_view_count(xml);
      file.logEntries = ds_log_count(xml);
      file.textBytes = TextBytes(xml);
      struct stat st {};
      if (stat(file.xmlPath.c_str(), &st) == 0) file.xmlBytes = static_cast<size_t>(st.st_size);
      if (stat(file.binaryPath.c_str(), &st) == 0) file.binaryBytes = static_cast<size_t>(st.st_size);
    }
    ds_destroy(xml);
    ds_destroy(binary);
    if (fresh) return file;
    // Only the first attempt generates; a second mismatch leaves the loop and throws instead of
    // trying forever.
    if (attempt == 0) Generate(file);
  }
  throw std::runtime_error("the generated register of " + label + " clients does not read back");
}

}  // namespace bench
