// ServerConnection: one libpq connection to the register's server.
//
// Every statement goes through Exec with its values as parameters (never
// pasted into the SQL text), so no client's text can change what a statement
// does. The connection string is anything libpq accepts (a service name, a
// "host=... dbname=..." list, a postgresql:// URI); passwords come from
// libpq's own places (~/.pgpass, the service file, PGPASSWORD), never from
// the program's command line.
#pragma once

#include <libpq-fe.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ServerWait.h"

namespace cadastro {

// A statement's result, owned.
class ServerResult {
 public:
  explicit ServerResult(PGresult* result) : result_(result, &PQclear) {}
  int Rows() const { return PQntuples(result_.get()); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string Text(int row, int column) const;
  std::optional<std::string> Value(int row, int column) const;
  long long Number(int row, int column) const;
  PGresult* Handle() const { return result_.get(); }

 private:
  std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

using ServerParam = std::optional<std::string_view>;  // nothing: SQL NULL

class ServerConnection {
 public:
  // Connects, on a thread of its own (libpq resolves a host name without
  // letting go), within kServerConnectSeconds. THROWS EServerError for a
  // connection string that holds a password and for what a person must set
  // right (ServerFailure.h), EServerUnreachable for a server that cannot be
  // reached or take the desk now.
  explicit ServerConnection(const std::string& conninfo);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Runs one statement with its parameters (text form).
  // THROWS EServerUnreachable when the connection is gone or the server
  // did not answer within its deadline (the connection is made again at the
  // next call), EServerError with the server's message otherwise; a text
  // holding a NUL character is refused before anything is sent, and so is a
  // call made while another call of this connection waits (from the wait
  // hook).
  ServerResult Exec(const char* sql, std::initializer_list<ServerParam> params = {});
  ServerResult Exec(const char* sql, const std::vector<ServerParam>& params);

  // Runs a fixed script of several statements, without parameters: only
  // for the program's own text (the schema), never for anything built from
  // input. THROWS as Exec does.
  void ExecScript(const char* sql);

  // COPY ... TO STDOUT: hands each piece of data to `take`, in order.
  void CopyOut(const char* sql, const std::function<void(const char*, size_t)>& take);
  // COPY ... FROM STDIN: `produce` writes the data through `send`.
  void CopyIn(const char* sql,
              const std::function<void(const std::function<void(const char*, size_t)>& send)>& produce);

  // A transaction over the calls made while it lives: committed by Commit,
  // rolled back when it goes without (an exception passing by).
  class Transaction {
   public:
    explicit Transaction(ServerConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    ServerConnection& connection_;
    bool open_ = true;
  };

  // The socket to watch for notifications (LISTEN), or -1.
  int Socket() const;
  // Reads what the server sent, without waiting; true when a notification
  // arrived. After a while without a word from the server it asks for a
  // sign of life, and finds the connection dead when none comes in time.
  // False while another call of this connection waits.
  // THROWS EServerUnreachable when the connection broke or is found dead.
  bool TakeNotifications();
  // False once a call found the connection gone (or it is being made again).
  bool Healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK && !broken_ && !attempt_; }
  bool Reconnecting() const { return attempt_ != nullptr; }
  // One step of making a broken connection again without waiting: starts
  // the attempt (on a thread of its own) or looks whether it ended. True
  // once it is made again (Generation() has moved on); false while it goes
  // on or when it failed.
  bool ReconnectStep();

  // The user the server knows this connection as.
  std::string User() const;
  // Counts the connections made: it moves on when a broken connection was
  // made again, after which a LISTEN has to be repeated.
  int Generation() const { return generation_; }

 private:
  struct Attempt;
  class Call;

  void EnsureConnected();
  // Takes the made connection of a finished attempt. THROWS its failure.
  void TakeConnection(Attempt& attempt);
  // What every new session needs, and the count of connections made.
  void Connected();
  // Sends what libpq holds, within the deadline. THROWS as Exec.
  void Flush(ServerClock::time_point deadline);
  // Reads until libpq has the next result whole (or the deadline passes,
  // moved on by every piece that arrives). THROWS as Exec.
  void AwaitResult(int seconds);
  // Sends through `send` (PQputCopyData, PQputCopyEnd), waiting while
  // libpq's buffer is full. THROWS as Exec.
  void SendWithin(const std::function<int()>& send);
  // The end of a COPY: its result, and the rest read. THROWS as Exec.
  void FinishCall();
  // Reads and drops the results left. THROWS as Exec.
  void DropResults(int seconds);
  // Runs a statement sent by `send` to its end; the last result.
  ServerResult Run(const std::function<int()>& send, int seconds);
  // Waits for the answer to a sign of life asked for while idle.
  void FinishIdleCheck();
  // The deadline of silence for this connection's next answer.
  int AnswerSeconds() const { return bulk_ ? kServerBulkAnswerSeconds : kServerAnswerSeconds; }
  [[noreturn]] void Fail(const char* what);
  [[noreturn]] void Fail(const PGresult* result);
  [[noreturn]] void NoAnswer(int seconds);
  // The roles that hold the register's rights, when this login is in none
  // of them (it is no desk); nothing otherwise, or when they cannot be read.
  std::vector<std::string> DesksRoles();

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  int generation_ = 0;
  bool broken_ = false;  // a call found the connection gone: made again at the next call
  bool busy_ = false;    // a call waits (the wait hook may run)
  bool bulk_ = false;    // bulk work in this transaction: its answers take longer
  bool idleCheck_ = false;  // a sign of life was asked for
  ServerClock::time_point lastHeard_;
  ServerClock::time_point idleCheckSent_;
  std::shared_ptr<Attempt> attempt_;  // ReconnectStep's attempt goes on
};

}  // namespace cadastro
