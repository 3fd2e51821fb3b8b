// Runs the real diamondnudge-server for tests: on a free loopback port, on a fresh
// database (an SQLite file in a temporary folder, or a fresh schema of the PostgreSQL
// named by the environment), stopped when the object goes. Also a small blocking HTTP
// client for the tests' requests. Shared by the server's tests and the game client's
// wire tests.
//
// Environment: DN7_TEST_PG_URL_FILE names a file holding a postgresql:// address; when
// set, freshDatabase() makes a new schema there instead of an SQLite file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dn7::testing {

struct HttpAnswer {
  int status = -1;  // -1: no answer (connection failed)
  std::string body;
  std::multimap<std::string, std::string> headers;
};

// A new, empty database: an SQLite file under a temporary folder, or a PostgreSQL URL
// whose search_path is a new schema (when DN7_TEST_PG_URL_FILE is set).
std::string freshDatabase();
bool usingPostgres();

class ServerProcess {
 public:
  // Starts the server with `--port 0 --database <database>` and `args`; waits (5 s at
  // most) for its "listening on" line. Nothing when it did not come up; `error` then
  // says why.
  static std::optional<ServerProcess> start(const std::string& database, const std::vector<std::string>& args = {},
                                            std::string* error = nullptr);
  ServerProcess(ServerProcess&& other) noexcept;
  ServerProcess& operator=(ServerProcess&&) = delete;
  ~ServerProcess();

  int port() const { return port_; }
  int pid() const { return pid_; }
  std::string baseUrl() const;  // "http://127.0.0.1:PORT"

  // Sends SIGTERM and waits; the exit code (128 + signal when killed by one).
  int stop();
  // SIGKILL at once, as a crash would; waits for the process.
  void kill();

  HttpAnswer get(const std::string& pathAndQuery) const;
  HttpAnswer post(const std::string& pathAndQuery, const std::string& body,
                  const std::string& contentType = "application/x-www-form-urlencoded") const;

 private:
  ServerProcess(int pid, int port) : pid_(pid), port_(port) {}
  int pid_ = -1;
  int port_ = 0;
};

// The absolute path of the built server program.
std::string serverProgram();

}  // namespace dn7::testing
