#include "ServerConnection.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "ServerErrors.h"

namespace cadastro {
namespace {

// libpq's messages end in a line break and may span lines; one line reads
// better in an error box and on a terminal.
std::string OneLine(const char* message) {
  std::string text;
  bool blank = false;
  for (const char* p = message ? message : ""; *p; ++p) {
    const bool space = *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r';
    if (space) {
      blank = true;
      continue;
    }
    if (blank && !text.empty()) text += ' ';
    blank = false;
    text += *p;
  }
  return text;
}

// The server's notices (a warning that it is shutting down, for one) are
// for its log, not for the desk's terminal: failures arrive as errors.
void DropNotice(void* /*context*/, const char* /*message*/) {}

std::string Unreachable(const std::string& why) {
  return "The server cannot be reached: " + (why.empty() ? std::string("no connection") : why);
}

}  // namespace

std::string ServerResult::Text(int row, int column) const {
  const char* text = PQgetvalue(result_.get(), row, column);
  return std::string(text, static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<std::string> ServerResult::Value(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Text(row, column);
}

long long ServerResult::Number(int row, int column) const {
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

namespace {

// Whether the connection string carries a password (password=..., or a URI's
// user:password@).
bool HoldsPassword(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  PQfreemem(error);
  if (!options) return false;  // malformed: the connection says why
  bool found = false;
  for (const PQconninfoOption* option = options; option->keyword; ++option)
    if (std::strcmp(option->keyword, "password") == 0 && option->val && *option->val) found = true;
  PQconninfoFree(options);
  return found;
}

}  // namespace

ServerConnection::ServerConnection(const std::string& conninfo) : conninfo_(conninfo) {
  // A command line is readable by every user of the machine (ps, /proc).
  if (HoldsPassword(conninfo_))
    throw EServerError("The connection string holds a password, which every user of this machine can read on "
                       "a command line; put it in ~/.pgpass or the service file instead");
  conn_ = PQconnectdb(conninfo_.c_str());
  if (!conn_) throw EServerUnreachable(Unreachable("out of memory"));
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string why = OneLine(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw EServerUnreachable(Unreachable(why));
  }
  PQsetNoticeProcessor(conn_, DropNotice, nullptr);
  Connected();
}

void ServerConnection::Connected() {
  // Texts travel as UTF-8 whatever the server's own setting; a session made
  // again starts from the server's setting, so this is said each time.
  PQsetClientEncoding(conn_, "UTF8");
  broken_ = false;
  ++generation_;
}

bool ServerConnection::ReconnectStep() {
  if (!resetting_) {
    if (PQresetStart(conn_) != 1) return false;
    resetting_ = true;
  }
  const PostgresPollingStatusType status = PQresetPoll(conn_);
  if (status == PGRES_POLLING_READING || status == PGRES_POLLING_WRITING) return false;
  resetting_ = false;
  if (status != PGRES_POLLING_OK) return false;
  Connected();
  return true;
}

ServerConnection::~ServerConnection() { PQfinish(conn_); }

void ServerConnection::EnsureConnected() {
  if (Healthy()) return;
  resetting_ = false;
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) throw EServerUnreachable(Unreachable(OneLine(PQerrorMessage(conn_))));
  Connected();
}

void ServerConnection::Fail(const PGresult* result) {
  // A failure the server did not report itself (no SQLSTATE: libpq found the
  // connection gone), a connection exception (class 08) or the server being
  // shut down (57P01 to 57P03) means it cannot be reached; libpq may still
  // call the connection good until it next reads from it.
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  const bool gone = code.empty() || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0;
  // The server's own sentence, without libpq's "ERROR:  " and context lines.
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string why = OneLine(primary && *primary ? primary : PQerrorMessage(conn_));
  if (gone || PQstatus(conn_) != CONNECTION_OK) {
    broken_ = true;
    throw EServerUnreachable(Unreachable(why));
  }
  throw EServerError(why);
}

void ServerConnection::Fail(const char* what) {
  const std::string why = OneLine(what);
  if (PQstatus(conn_) != CONNECTION_OK) {
    broken_ = true;
    throw EServerUnreachable(Unreachable(why));
  }
  throw EServerError(why);
}

ServerResult ServerConnection::Exec(const char* sql, std::initializer_list<ServerParam> params) {
  return Exec(sql, std::vector<ServerParam>(params));
}

ServerResult ServerConnection::Exec(const char* sql, const std::vector<ServerParam>& params) {
  EnsureConnected();
  // Parameters go as NUL-terminated texts: one holding a NUL would be cut
  // short without a word, so it is refused (the register's texts hold none).
  std::vector<std::string> texts;
  texts.reserve(params.size());
  std::vector<const char*> values;
  for (const ServerParam& param : params) {
    if (!param) {
      values.push_back(nullptr);
      continue;
    }
    if (param->find('\0') != std::string_view::npos) throw EServerError("A text holds a NUL character");
    texts.emplace_back(*param);
    values.push_back(nullptr);
  }
  size_t next = 0;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i]) values[i] = texts[next++].c_str();
  ServerResult result(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0));
  const ExecStatusType status = PQresultStatus(result.Handle());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result.Handle());
  return result;
}

void ServerConnection::ExecScript(const char* sql) {
  EnsureConnected();
  ServerResult result(PQexec(conn_, sql));
  const ExecStatusType status = PQresultStatus(result.Handle());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result.Handle());
}

void ServerConnection::CopyOut(const char* sql, const std::function<void(const char*, size_t)>& take) {
  EnsureConnected();
  {
    ServerResult started(PQexecParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(started.Handle()) != PGRES_COPY_OUT) Fail(started.Handle());
  }
  // One thread takes the data off the connection while this one works on
  // it, so the server sends at its own pace instead of waiting for each
  // piece to be handled: a large register loads in about the time the
  // server takes to send it. The pieces go across in blocks, a few at most
  // waiting at a time.
  constexpr size_t kBlock = size_t{1} << 20;
  constexpr size_t kMaxWaiting = 16;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> blocks;
  bool received = false;
  bool stop = false;
  std::string failure;
  std::thread reader([&] {
    std::string block;
    block.reserve(kBlock);
    auto hand = [&](bool last) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return blocks.size() < kMaxWaiting || stop; });
      if (!block.empty() && !stop) blocks.push_back(std::move(block));
      block = std::string();
      block.reserve(last ? 0 : kBlock);
      if (last) received = true;
      changed.notify_all();
    };
    for (;;) {
      char* buffer = nullptr;
      const int length = PQgetCopyData(conn_, &buffer, 0);
      if (length > 0) {
        block.append(buffer, static_cast<size_t>(length));
        PQfreemem(buffer);
        if (block.size() >= kBlock) hand(false);
        continue;
      }
      if (length != -1) failure = PQerrorMessage(conn_);
      break;
    }
    hand(true);
  });
  std::exception_ptr thrown;
  for (;;) {
    std::string block;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return !blocks.empty() || received; });
      if (blocks.empty()) break;
      block = std::move(blocks.front());
      blocks.pop_front();
      changed.notify_all();
    }
    if (thrown) continue;
    try {
      take(block.data(), block.size());
    } catch (...) {
      // The rest is read and dropped, so that the connection stays usable.
      thrown = std::current_exception();
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      blocks.clear();
      changed.notify_all();
    }
  }
  reader.join();
  if (!failure.empty()) Fail(failure.c_str());
  ServerResult finished(PQgetResult(conn_));
  if (PQresultStatus(finished.Handle()) != PGRES_COMMAND_OK) Fail(finished.Handle());
  while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
  if (thrown) std::rethrow_exception(thrown);
}

void ServerConnection::CopyIn(
    const char* sql,
    const std::function<void(const std::function<void(const char*, size_t)>& send)>& produce) {
  EnsureConnected();
  {
    ServerResult started(PQexecParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(started.Handle()) != PGRES_COPY_IN) Fail(started.Handle());
  }
  try {
    produce([this](const char* bytes, size_t length) {
      while (length > 0) {
        const size_t piece = length > (1U << 30) ? (1U << 30) : length;
        if (PQputCopyData(conn_, bytes, static_cast<int>(piece)) != 1) Fail(PQerrorMessage(conn_));
        bytes += piece;
        length -= piece;
      }
    });
  } catch (...) {
    PQputCopyEnd(conn_, "the client stopped the copy");
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    throw;
  }
  if (PQputCopyEnd(conn_, nullptr) != 1) Fail(PQerrorMessage(conn_));
  ServerResult finished(PQgetResult(conn_));
  if (PQresultStatus(finished.Handle()) != PGRES_COMMAND_OK) Fail(finished.Handle());
  while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
}

ServerConnection::Transaction::Transaction(ServerConnection& connection) : connection_(connection) {
  connection_.Exec("BEGIN");
}

ServerConnection::Transaction::~Transaction() {
  if (!open_) return;
  // A broken connection has dropped the transaction already.
  if (PQstatus(connection_.conn_) == CONNECTION_OK && !connection_.broken_)
    PQclear(PQexec(connection_.conn_, "ROLLBACK"));
}

void ServerConnection::Transaction::Commit() {
  open_ = false;
  connection_.Exec("COMMIT");
}

int ServerConnection::Socket() const { return conn_ ? PQsocket(conn_) : -1; }

bool ServerConnection::TakeNotifications() {
  if (!Healthy()) {
    broken_ = true;
    throw EServerUnreachable(Unreachable(OneLine(PQerrorMessage(conn_))));
  }
  if (PQconsumeInput(conn_) != 1) Fail(PQerrorMessage(conn_));
  bool arrived = false;
  while (PGnotify* notify = PQnotifies(conn_)) {
    arrived = true;
    PQfreemem(notify);
  }
  return arrived;
}

std::string ServerConnection::User() const { return PQuser(conn_) ? PQuser(conn_) : ""; }

}  // namespace cadastro
