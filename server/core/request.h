// The server's requests and answers as plain values, apart from any HTTP library, so
// the handlers run the same under the HTTP server, in tests and under the fuzzer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dn7::server {

struct Request {
  std::string method;       // "GET", "POST"
  std::string path;         // without the query
  std::string query;        // raw, without the "?"
  std::string body;
  std::string contentType;
  bool chunked = false;     // the body came with Transfer-Encoding: chunked
  bool loopback = true;     // the client's address is a loopback address
  std::string authorization;
};

struct Response {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
};

Response jsonMessage(int status, std::string_view message);

// Name-value pairs in their order of arrival.
using Fields = std::vector<std::pair<std::string, std::string>>;

// A query string or form body: pieces split on "&", each split on its first "=",
// percent-escapes decoded and "+" read as a space. Nothing for a malformed escape.
std::optional<Fields> parseForm(std::string_view text);
// Percent-decoding; `plusIsSpace` as in forms. Nothing for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// The first value of a name, if any.
std::optional<std::string> field(const Fields& f, std::string_view name);
// True when the name occurs more than once.
bool repeated(const Fields& f, std::string_view name);

// A whole decimal number within +-2^53 ("12", "-3"; "12.0" too, since a JSON
// encoder may print a whole number so). Nothing for anything else.
std::optional<long long> parseWholeNumber(std::string_view text);
// Credits as the game writes them: a decimal number within +-2^53, whole or not; the
// boards count whole credits, so a fraction is dropped ("12.5" counts 12).
std::optional<long long> parseCredits(std::string_view text);

std::string htmlEscape(std::string_view text);

}  // namespace dn7::server
