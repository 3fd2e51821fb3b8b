// The HTTP side of the server: cpp-httplib on a pool of worker threads, one per core.
// Keep-alive is granted only while a worker stays free for new connections, so idle
// kept-alive sockets can never take every worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/core/request.h"

namespace dn7::server {

struct HttpOptions {
  std::string listen = "127.0.0.1";
  int port = 0;
  int threads = 0;                       // 0: one per core
  std::size_t maxBody = 1024 * 1024;
  int readTimeoutSeconds = 5, writeTimeoutSeconds = 5, keepAliveSeconds = 5;
};

// The number of worker threads the options give.
std::size_t workerThreads(const HttpOptions& options);

// Serves until SIGTERM or SIGINT, then lets the requests in flight finish. `onListening`
// gets the bound port before the first request is taken. False when the address could
// not be bound.
bool serveHttp(const HttpOptions& options, const std::function<Response(const Request&)>& handler,
               const std::function<void(const std::string& addr, int port)>& onListening);

}  // namespace dn7::server
