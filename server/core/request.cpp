/*
 * Turns request text into names, values and numbers, and text into JSON messages or escaped HTML.
 * Form text is split first and each piece then goes through percentDecode; field and repeated scan
 * the resulting pairs in order. Malformed input comes back as an empty optional, not an exception,
 * and no function keeps state between calls.
 */
#include "server/core/request.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace dn7::server {

Response jsonMessage(int status, std::string_view message) {
  // A message may quote the request (a field name), which need not be UTF-8.
  return Response{status, "application/json",
                  nlohmann::json{{"message", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::optional<std::string> percentDecode(std::string_view t, bool plusIsSpace) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    char ch = t[i];
    if (ch == '%') {
      // Both hex digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4"
      // is refused.
      if (i + 2 >= t.size()) return std::nullopt;
      auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      int hi = hex(t[i + 1]), lo = hex(t[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (ch == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<Fields> parseForm(std::string_view text) {
  Fields out;
  std::size_t pos = 0;
  // After a trailing "&", pos equals the size; substr still accepts that and yields an empty
  // piece, which is skipped.
  while (pos <= text.size()) {
    std::size_t amp = text.find('&', pos);
    std::string_view piece = text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      // Decoding comes after the split, so an escaped "%26" or "%3D" stays part of its name or
      // value. Without "=", the whole piece is the name.
      auto name = percentDecode(piece.substr(0, eq), true);
      auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                : percentDecode(piece.substr(eq + 1), true);
      if (!name || !value) return std::nullopt;
      out.emplace_back(std::move(*name), std::move(*value));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return out;
}

std::optional<std::string> field(const Fields& f, std::string_view name) {
  for (const auto& [n, v] : f)
    if (n == name) return v;
  return std::nullopt;
}

bool repeated(const Fields& f, std::string_view name) {
  int n = 0;
  for (const auto& p : f) n += p.first == name;
  return n > 1;
}

std::optional<long long> parseWholeNumber(std::string_view t) {
  if (t.empty() || t.size() > 32) return std::nullopt;
  long long v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Trailing characters or an integer overflow fall through to the decimal parse, whose own checks
  // then decide.
  if (ec == std::errc() && p == t.data() + t.size()) {
    if (v > (1LL << 53) || v < -(1LL << 53)) return std::nullopt;
    return v;
  }
  // "12.0", "1e3": a whole number written as a decimal.
  double d = 0;
  auto [q, ec2] = std::from_chars(t.data(), t.data() + t.size(), d);
  // from_chars also reads "inf" and "nan", hence the isfinite test.
  if (ec2 != std::errc() || q != t.data() + t.size() || !std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  // The range check must precede the cast, since converting a double that long long can't hold is
  // undefined.
  if (std::fabs(d) > static_cast<double>(1LL << 53)) return std::nullopt;
  return static_cast<long long>(d);
}

std::optional<long long> parseCredits(std::string_view t) {
  if (auto whole = parseWholeNumber(t)) return whole;
  if (t.empty() || t.size() > 32) return std::nullopt;
  double d = 0;
  auto [q, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || q != t.data() + t.size() || !std::isfinite(d)) return std::nullopt;
  if (std::fabs(d) > static_cast<double>(1LL << 53)) return std::nullopt;
  // trunc drops the fraction towards zero, so "-12.5" gives -12 where floor would give -13.
  return static_cast<long long>(std::trunc(d));
}

std::string htmlEscape(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    switch (c) {
      // One pass over the input means the "&" of an entity just written is never escaped again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace dn7::server
