// The registers are loaded in a child process of their own. A program the
// benchmark starts inherits its peak memory: posix_spawn runs the child on
// the benchmark's memory until the exec, and the kernel counts that
// memory's high-water mark into the program's ru_maxrss. Loaded here, a
// register of millions of rows would show as the program's peak.
#include "RegisterCheck.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "dsengine.h"

namespace outside {
namespace {

RegisterFacts Load(const std::string& path, bool withText) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ds_table* t = ds_create();
  const int rc = ds_load(t, bytes.data(), bytes.size());
  if (rc != DS_OK) {
    const std::string message = ds_error_text(t, rc);
    ds_destroy(t);
    throw std::runtime_error(path + ": " + message);
  }
  RegisterFacts facts;
  facts.fileBytes = static_cast<double>(bytes.size());
  facts.rows = ds_row_count(t);
  facts.logEntries = ds_log_count(t);
  if (withText) {
    const int columns = ds_column_count(t);
    for (size_t r = 0; r < facts.rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        ds_value v{};
        if (ds_get_value(t, static_cast<ds_row>(r), c, &v) == DS_OK && !v.is_null) facts.textBytes += v.length;
      }
    }
  }
  ds_destroy(t);
  return facts;
}

// Load() in a child process: its facts, or its error, come back through a pipe.
RegisterFacts LoadApart(const std::string& path, bool withText) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    std::string reply;
    try {
      const RegisterFacts facts = Load(path, withText);
      reply.assign(1, 'F');
      reply.append(reinterpret_cast<const char*>(&facts), sizeof facts);
    } catch (const std::exception& e) {
      reply = std::string("E") + e.what();
    }
    for (size_t at = 0; at < reply.size();) {
      const ssize_t n = write(channel[1], reply.data() + at, reply.size() - at);
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!reply.empty() && reply[0] == 'E') throw std::runtime_error(reply.substr(1));
  if (reply.size() != 1 + sizeof(RegisterFacts) || reply[0] != 'F')
    throw std::runtime_error("the loading of " + path + " ended without an answer");
  RegisterFacts facts;
  std::memcpy(&facts, reply.data() + 1, sizeof facts);
  return facts;
}

}  // namespace

RegisterFacts ReadFacts(const std::string& path) { return LoadApart(path, true); }

void CheckWritten(const std::string& path, const RegisterFacts& before) {
  const RegisterFacts after = LoadApart(path, false);
  if (after.rows != before.rows + 1 || after.logEntries != before.logEntries + 1)
    throw std::runtime_error(path + ": the written file holds " + std::to_string(after.rows) + " rows and " +
                             std::to_string(after.logEntries) + " log entries, not one more of each than " +
                             std::to_string(before.rows) + " and " + std::to_string(before.logEntries));
}

}  // namespace outside
