#include "ServerConnection.h"

#include <poll.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "ServerErrors.h"
#include "ServerFailure.h"
#include "Translate.h"

namespace cadastro {
namespace {

// The server's notices (a warning that it is shutting down, for one) are
// for its log, not for the desk's terminal: failures arrive as errors.
void DropNotice(void* /*context*/, const char* /*message*/) {}

std::string Unreachable(const std::string& why) {
  return WithQuote(Tr("The server cannot be reached: the connection broke."), why);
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

// One connection being made, on a thread of its own: libpq resolves a host
// name inside its calls, however they are made. The thread finishes the
// attempt (within the deadline, or when the resolver gives up) even when
// nobody waits for it any more, and then lets go of what nobody took.
struct ServerConnection::Attempt {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool timedOut = false;
  PGconn* conn = nullptr;  // taken by the connection, or finished by the thread

  static std::shared_ptr<Attempt> Start(const std::string& conninfo) {
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, conninfo] { attempt->Run(conninfo); }).detach();
    return attempt;
  }

  bool Done() {
    const std::lock_guard<std::mutex> lock(mutex);
    return done;
  }

  // Waits at most `most` for the attempt to end; whether it ended.
  bool WaitDone(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex);
    return ended.wait_for(lock, most, [this] { return done; });
  }

  // Gives up waiting: the thread lets the connection go when it ends.
  void Abandon() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!done) {
      abandoned = true;
      return;
    }
    PQfinish(conn);
    conn = nullptr;
  }

  ~Attempt() { PQfinish(conn); }
  Attempt() = default;
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

 private:
  bool abandoned = false;

  void Run(const std::string& conninfo) {
    const ServerClock::time_point deadline = ServerClock::now() + std::chrono::seconds(kServerConnectSeconds);
    PGconn* made = PQconnectStart(conninfo.c_str());
    bool late = false;
    if (made && PQstatus(made) != CONNECTION_BAD) {
      // The SQLSTATE of a refusal stands in the verbose text only.
      PQsetErrorVerbosity(made, PQERRORS_VERBOSE);
      PostgresPollingStatusType status = PGRES_POLLING_WRITING;
      while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        pollfd watched{PQsocket(made), static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ServerClock::now());
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) == 0) {
          late = true;
          break;
        }
        status = PQconnectPoll(made);
      }
      if (!late) PQsetErrorVerbosity(made, PQERRORS_DEFAULT);
    }
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    timedOut = late;
    conn = made;
    if (abandoned) {
      PQfinish(conn);
      conn = nullptr;
    }
    ended.notify_all();
  }
};

ServerConnection::ServerConnection(const std::string& conninfo) : conninfo_(conninfo) {
  // A command line is readable by every user of the machine (ps, /proc).
  if (HoldsPassword(conninfo_))
    throw EServerError(Tr("The connection string holds a password, which every user of this machine can read on "
                          "a command line; put it in ~/.pgpass or the service file instead"));
  EnsureConnected();
}

void ServerConnection::TakeConnection(Attempt& attempt) {
  PGconn* made = nullptr;
  {
    const std::lock_guard<std::mutex> lock(attempt.mutex);
    made = attempt.conn;
    attempt.conn = nullptr;
    if (attempt.timedOut) {
      PQfinish(made);
      ThrowNoAnswer(kServerConnectSeconds);
    }
  }
  if (!made || PQstatus(made) != CONNECTION_OK) {
    const std::unique_ptr<PGconn, decltype(&PQfinish)> failed(made, &PQfinish);
    ThrowConnectFailure(failed.get());
  }
  PQfinish(conn_);
  conn_ = made;
  PQsetNoticeProcessor(conn_, DropNotice, nullptr);
  // Every wait is the program's own, with its deadline (poll(2)).
  PQsetnonblocking(conn_, 1);
  Connected();
}

void ServerConnection::Connected() {
  // Texts travel as UTF-8 whatever the server's own setting; a session made
  // again starts from the server's setting, so this is said each time.
  broken_ = false;
  bulk_ = false;
  idleCheck_ = false;
  ++generation_;
  Exec("SET client_encoding = 'UTF8'");
  lastHeard_ = ServerClock::now();
}

bool ServerConnection::ReconnectStep() {
  // A call under way makes the connection again itself.
  if (busy_) return false;
  if (!attempt_) {
    attempt_ = Attempt::Start(conninfo_);
    return false;
  }
  if (!attempt_->Done()) return false;
  const std::shared_ptr<Attempt> attempt = std::move(attempt_);
  try {
    TakeConnection(*attempt);
  } catch (const EServerError&) {
    return false;
  }
  return true;
}

ServerConnection::~ServerConnection() {
  if (attempt_) attempt_->Abandon();
  PQfinish(conn_);
}

void ServerConnection::EnsureConnected() {
  if (Healthy()) return;
  // A reconnection under way goes on; otherwise one starts now.
  std::shared_ptr<Attempt> attempt = std::move(attempt_);
  if (!attempt) attempt = Attempt::Start(conninfo_);
  busy_ = true;
  const bool done = WaitForServerWork([&attempt](std::chrono::milliseconds most) { return attempt->WaitDone(most); },
                                      ServerClock::now() + std::chrono::seconds(kServerConnectSeconds + 1));
  busy_ = false;
  if (!done) {
    attempt->Abandon();
    ThrowNoAnswer(kServerConnectSeconds);
  }
  TakeConnection(*attempt);
}

std::vector<std::string> ServerConnection::DesksRoles() {
  // Outside a transaction only: a failed one takes no other statement.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return {};
  try {
    // Run directly: the failed call still holds the connection.
    const char* sql =
        "SELECT DISTINCT a.grantee::regrole::text, pg_has_role(current_user, a.grantee, 'MEMBER') "
        "FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = 'cadastro' "
        "AND a.privilege_type = 'USAGE' AND a.grantee <> 0 AND a.grantee <> n.nspowner ORDER BY 1";
    ServerResult found = Run([&] { return PQsendQuery(conn_, sql); }, kServerAnswerSeconds);
    std::vector<std::string> roles;
    roles.reserve(static_cast<size_t>(found.Rows()));
    for (int i = 0; i < found.Rows(); ++i) {
      if (found.Text(i, 1) == "t") return {};  // a desk refused something else
      roles.push_back(found.Text(i, 0));
    }
    return roles;
  } catch (const EServerError&) {
    return {};
  }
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
  // A right the login lacks, when it is in none of the roles that have the
  // register's rights: it is no desk yet.
  if (code == "42501") {
    const std::vector<std::string> roles = DesksRoles();
    if (!roles.empty()) throw EServerError(NotADeskMessage(User(), roles, why));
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

void ServerConnection::NoAnswer(int seconds) {
  // What the server does with the call is unknown: the connection is
  // dropped, and made again at the next call.
  broken_ = true;
  ThrowNoAnswer(seconds);
}

void ServerConnection::Flush(ServerClock::time_point deadline) {
  for (;;) {
    const int left = PQflush(conn_);
    if (left == 0) return;
    if (left < 0) Fail(PQerrorMessage(conn_));
    if (!WaitForServerSocket(PQsocket(conn_), POLLOUT | POLLIN, deadline)) NoAnswer(AnswerSeconds());
    // The server may be sending while it reads: take that in, or both wait.
    if (PQconsumeInput(conn_) != 1) Fail(PQerrorMessage(conn_));
  }
}

void ServerConnection::AwaitResult(int seconds) {
  ServerClock::time_point deadline = ServerClock::now() + std::chrono::seconds(seconds);
  Flush(deadline);
  while (PQisBusy(conn_)) {
    if (!WaitForServerSocket(PQsocket(conn_), POLLIN, deadline)) NoAnswer(seconds);
    if (PQconsumeInput(conn_) != 1) Fail(PQerrorMessage(conn_));
    deadline = ServerClock::now() + std::chrono::seconds(seconds);
  }
  lastHeard_ = ServerClock::now();
}

// Marks the connection busy while a call runs, so that a call from the wait
// hook is refused instead of mixing its statements into this one's.
class ServerConnection::Call {
 public:
  explicit Call(ServerConnection& connection) : connection_(connection) {
    if (connection_.busy_) throw EServerError(Tr("Another call to the server is under way"));
    connection_.EnsureConnected();
    connection_.busy_ = true;
    connection_.FinishIdleCheck();
  }
  ~Call() { connection_.busy_ = false; }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

 private:
  ServerConnection& connection_;
};

void ServerConnection::FinishIdleCheck() {
  if (!idleCheck_) return;
  DropResults(kServerIdleAnswerSeconds);
  idleCheck_ = false;
}

ServerResult ServerConnection::Run(const std::function<int()>& send, int seconds) {
  if (send() != 1) Fail(PQerrorMessage(conn_));
  // The results of each statement sent: the first failure counts, or else
  // the last result.
  std::optional<ServerResult> last;
  std::optional<ServerResult> failed;
  for (;;) {
    AwaitResult(seconds);
    PGresult* next = PQgetResult(conn_);
    if (!next) break;
    ServerResult result(next);
    const ExecStatusType status = PQresultStatus(next);
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) return result;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
      if (!failed) failed.emplace(std::move(result));
    } else {
      last.emplace(std::move(result));
    }
  }
  if (failed) Fail(failed->Handle());
  if (!last) Fail(PQerrorMessage(conn_));
  return std::move(*last);
}

ServerResult ServerConnection::Exec(const char* sql, std::initializer_list<ServerParam> params) {
  return Exec(sql, std::vector<ServerParam>(params));
}

ServerResult ServerConnection::Exec(const char* sql, const std::vector<ServerParam>& params) {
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
  const Call call(*this);
  return Run(
      [&] {
        return PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
      },
      AnswerSeconds());
}

void ServerConnection::ExecScript(const char* sql) {
  const Call call(*this);
  bulk_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
  Run([&] { return PQsendQuery(conn_, sql); }, kServerBulkAnswerSeconds);
}

void ServerConnection::CopyOut(const char* sql, const std::function<void(const char*, size_t)>& take) {
  const Call call(*this);
  {
    ServerResult started = Run([&] { return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0); },
                               AnswerSeconds());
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
  bool silent = false;
  const int seconds = AnswerSeconds();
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
      const int length = PQgetCopyData(conn_, &buffer, 1);
      if (length > 0) {
        block.append(buffer, static_cast<size_t>(length));
        PQfreemem(buffer);
        if (block.size() >= kBlock) hand(false);
        continue;
      }
      if (length == 0) {
        // Nothing whole yet: wait for more, as long as the server is heard.
        if (!WaitForServerSocket(PQsocket(conn_), POLLIN, ServerClock::now() + std::chrono::seconds(seconds))) {
          silent = true;
          break;
        }
        if (PQconsumeInput(conn_) == 1) continue;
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
  if (silent) NoAnswer(seconds);
  if (!failure.empty()) Fail(failure.c_str());
  FinishCall();
  if (thrown) std::rethrow_exception(thrown);
}

void ServerConnection::CopyIn(
    const char* sql,
    const std::function<void(const std::function<void(const char*, size_t)>& send)>& produce) {
  const Call call(*this);
  bulk_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
  {
    ServerResult started = Run([&] { return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0); },
                               AnswerSeconds());
    if (PQresultStatus(started.Handle()) != PGRES_COPY_IN) Fail(started.Handle());
  }
  try {
    produce([this](const char* bytes, size_t length) {
      while (length > 0) {
        const size_t piece = length > (1U << 30) ? (1U << 30) : length;
        SendWithin([&] { return PQputCopyData(conn_, bytes, static_cast<int>(piece)); });
        bytes += piece;
        length -= piece;
      }
    });
  } catch (...) {
    if (!broken_) {
      try {
        SendWithin([&] { return PQputCopyEnd(conn_, "the client stopped the copy"); });
        DropResults(AnswerSeconds());
      } catch (const EServerError&) {
      }
    }
    throw;
  }
  SendWithin([&] { return PQputCopyEnd(conn_, nullptr); });
  FinishCall();
}

void ServerConnection::SendWithin(const std::function<int()>& send) {
  const ServerClock::time_point deadline = ServerClock::now() + std::chrono::seconds(AnswerSeconds());
  for (;;) {
    const int sent = send();
    if (sent == 1) return;
    if (sent < 0) Fail(PQerrorMessage(conn_));
    // libpq's buffer is full: wait until the server takes some.
    Flush(deadline);
  }
}

void ServerConnection::FinishCall() {
  const int seconds = AnswerSeconds();
  AwaitResult(seconds);
  ServerResult finished(PQgetResult(conn_));
  if (PQresultStatus(finished.Handle()) != PGRES_COMMAND_OK) Fail(finished.Handle());
  DropResults(seconds);
}

void ServerConnection::DropResults(int seconds) {
  for (;;) {
    AwaitResult(seconds);
    PGresult* rest = PQgetResult(conn_);
    if (!rest) return;
    PQclear(rest);
  }
}

ServerConnection::Transaction::Transaction(ServerConnection& connection) : connection_(connection) {
  connection_.Exec("BEGIN");
}

ServerConnection::Transaction::~Transaction() {
  if (!open_) return;
  // A broken connection has dropped the transaction already.
  if (!connection_.Healthy()) return;
  try {
    connection_.Exec("ROLLBACK");
  } catch (...) {
    // Its failure leaves the connection broken, and the server ends the
    // transaction with the session.
  }
  connection_.bulk_ = false;
}

void ServerConnection::Transaction::Commit() {
  open_ = false;
  struct EndBulk {
    bool& bulk;
    ~EndBulk() { bulk = false; }
  } endBulk{connection_.bulk_};
  connection_.Exec("COMMIT");
}

int ServerConnection::Socket() const { return conn_ ? PQsocket(conn_) : -1; }

bool ServerConnection::TakeNotifications() {
  if (busy_) return false;
  if (!Healthy()) {
    broken_ = true;
    throw EServerUnreachable(Unreachable(conn_ ? OneLine(PQerrorMessage(conn_)) : std::string()));
  }
  const ServerClock::time_point now = ServerClock::now();
  pollfd watched{PQsocket(conn_), POLLIN, 0};
  if (poll(&watched, 1, 0) > 0) lastHeard_ = now;
  if (PQconsumeInput(conn_) != 1) Fail(PQerrorMessage(conn_));
  // A sign of life: an empty statement, whose answer is read here, without
  // waiting, or by the next call.
  while (idleCheck_ && !PQisBusy(conn_)) {
    PGresult* answer = PQgetResult(conn_);
    if (!answer) idleCheck_ = false;
    PQclear(answer);
  }
  if (idleCheck_ && now - idleCheckSent_ > std::chrono::seconds(kServerIdleAnswerSeconds))
    NoAnswer(kServerIdleAnswerSeconds);
  if (!idleCheck_ && now - lastHeard_ > std::chrono::seconds(kServerIdleCheckSeconds) &&
      PQtransactionStatus(conn_) == PQTRANS_IDLE) {
    if (PQsendQuery(conn_, "") != 1 || PQflush(conn_) < 0) Fail(PQerrorMessage(conn_));
    idleCheck_ = true;
    idleCheckSent_ = now;
  }
  bool arrived = false;
  while (PGnotify* notify = PQnotifies(conn_)) {
    arrived = true;
    PQfreemem(notify);
  }
  return arrived;
}

std::string ServerConnection::User() const { return PQuser(conn_) ? PQuser(conn_) : ""; }

}  // namespace cadastro
