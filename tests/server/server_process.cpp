/*
 * Runs the real server program as a child process for tests and talks to it over HTTP on the
 * loopback address. freshDatabase gives a new SQLite file or PostgreSQL schema, start launches the
 * program on it and reads the chosen port from its first output line, and get and post send
 * requests to that port. The object owns the child until stop, kill or the destructor ends and
 * reaps it.
 */
#include "server/server_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace dn7::testing {

namespace fs = std::filesystem;

std::string serverProgram() { return DN7_SERVER_PROGRAM; }

namespace {

// The URL is the first line of the file. With no variable, or a file that cannot be read, the
// result is empty and the tests use SQLite.
std::string pgUrl() {
  const char* file = std::getenv("DN7_TEST_PG_URL_FILE");
  if (!file || !*file) return "";
  std::ifstream in(file);
  std::string url;
  std::getline(in, url);
  return url;
}

// The counter separates names within one program, the process id those of programs running
// together, and the random part those of earlier runs.
std::string randomName() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 1000000);
}

// Folders of the SQLite databases made by this test program, removed when it exits.
std::vector<fs::path>& madeFolders() {
  static std::vector<fs::path> folders;
  // Registered once, after the list exists, so at exit the handler runs before the list is
  // destroyed.
  static bool registered = [] {
    std::atexit([] {
      std::error_code ec;
      for (const auto& f : madeFolders()) fs::remove_all(f, ec);
    });
    return true;
  }();
  (void)registered;
  return folders;
}

}  // namespace

bool usingPostgres() { return !pgUrl().empty(); }

std::string freshDatabase() {
  std::string url = pgUrl();
  if (url.empty()) {
    fs::path dir = fs::temp_directory_path() / ("dn7-server-test-" + randomName());
    fs::create_directories(dir);
    madeFolders().push_back(dir);
    return (dir / "server.sqlite").string();
  }
  std::string schema = "t_" + randomName();
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, ("CREATE SCHEMA " + schema).c_str()));
  PQfinish(c);
  // The option sets the search path on each connection made with this URL, so the server works
  // inside its own schema. "%3D" is an escaped "=".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

std::optional<ServerProcess> ServerProcess::start(const std::string& database, const std::vector<std::string>& args,
                                                  std::string* error) {
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the server; the copy that dup2 puts on
  // stdout stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  // Port 0 lets the system pick a free port, so servers can run side by side.
  std::vector<std::string> argv = {serverProgram(), "--port", "0", "--database", database};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(out[1], 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    execv(a[0], a.data());
    // _exit skips the exit handlers. With exit, the child would delete the parent's SQLite
    // folders.
    _exit(127);
  }
  // While the parent held this end open, read would never report that the child had ended.
  close(out[1]);
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int port = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, n);
    if (auto nl = text.find('\n'); nl != std::string::npos) {
      auto colon = text.rfind(':', nl);
      if (text.starts_with("listening on http://") && colon != std::string::npos)
        port = std::atoi(text.c_str() + colon + 1);
      break;
    }
  }
  close(out[0]);
  if (port <= 0) {
    if (error) *error = "the server did not report listening; its output: " + text;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return ServerProcess(pid, port);
}

// The moved-from object loses the process id, so its destructor does not stop the server that the
// new one owns.
ServerProcess::ServerProcess(ServerProcess&& o) noexcept : pid_(o.pid_), port_(o.port_) { o.pid_ = -1; }

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop();
}

std::string ServerProcess::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ServerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

namespace {
HttpAnswer toAnswer(const httplib::Result& r) {
  HttpAnswer a;
  if (!r) return a;
  a.status = r->status;
  a.body = r->body;
  for (const auto& [k, v] : r->headers) a.headers.emplace(k, v);
  return a;
}
}  // namespace

HttpAnswer ServerProcess::get(const std::string& pathAndQuery) const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(10, 0);
  // Paths are sent as written, so escapes such as "%2F" are not encoded a second time.
  c.set_url_encode(false);
  return toAnswer(c.Get(pathAndQuery));
}

HttpAnswer ServerProcess::post(const std::string& pathAndQuery, const std::string& body,
                               const std::string& contentType) const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(10, 0);
  c.set_url_encode(false);
  return toAnswer(c.Post(pathAndQuery, body, contentType));
}

}  // namespace dn7::testing
