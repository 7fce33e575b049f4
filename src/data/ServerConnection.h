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
  // Connects. THROWS EServerError for a connection string that holds a
  // password, EServerUnreachable "The server cannot be reached: <why>".
  explicit ServerConnection(const std::string& conninfo);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Runs one statement with its parameters (text form).
  // THROWS EServerUnreachable when the connection is gone (it is reset at
  // the next call), EServerError with the server's message otherwise; a
  // text holding a NUL character is refused before anything is sent.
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
  // Reads what the server sent; true when a notification arrived.
  // THROWS EServerUnreachable when the connection broke.
  bool TakeNotifications();
  // False once a call found the connection gone (or it is being made again).
  bool Healthy() const { return PQstatus(conn_) == CONNECTION_OK && !broken_ && !resetting_; }
  bool Reconnecting() const { return resetting_; }
  // One step of making a broken connection again without waiting for the
  // server: starts the attempt or carries it on. True once it is made again
  // (Generation() has moved on); false while it goes on or when it failed.
  bool ReconnectStep();

  // The user the server knows this connection as.
  std::string User() const;
  // Counts the connections made: it moves on when a broken connection was
  // made again, after which a LISTEN has to be repeated.
  int Generation() const { return generation_; }

 private:
  void EnsureConnected();
  // What every new session needs, and the count of connections made.
  void Connected();
  [[noreturn]] void Fail(const char* what);
  [[noreturn]] void Fail(const PGresult* result);

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  int generation_ = 0;
  bool broken_ = false;
  bool resetting_ = false;  // ReconnectStep's attempt goes on  // a call found the connection gone: made again at the next call

};

}  // namespace cadastro
