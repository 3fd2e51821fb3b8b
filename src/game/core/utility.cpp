/*
 * Turns numbers and texts into the forms the game shows or sends, and keeps JSON records in files
 * through StoreFile. The formatters build on one another: number_format rounds, then passes the
 * whole part to comma_value, which gets its digits from numberText. Saving runs from saveTable
 * through saveTableText, which checks the limits, to the StoreFile that recordFile keeps for that
 * name; loading reads through the same object and hands the content to decodeTable. That shared
 * object is what links a failed load to later saves, because it remembers a file still waiting to
 * be moved aside.
 */
#include "game/core/utility.h"

#include <cmath>
#include <cstdio>
#include <regex>

#include "game/core/encode.h"
#include "game/core/store_context.h"
#include "platform/files/documents_folder.h"

namespace dn7::game {

std::string numberText(double value) {
  char buf[64];
  // Below 1e15 a whole double prints exactly, without an exponent or fraction. The finite test
  // sends infinity and NaN to the other branch, where they print as words.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%.14g", value);
  }
  return buf;
}

std::optional<double> stringToNumber(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '-') kept += c;
  }
  if (kept.empty()) return std::nullopt;
  const bool negative = kept[0] == '-';
  const std::string digits = negative ? kept.substr(1) : kept;
  if (digits.empty() || digits.find('-') != std::string::npos) return std::nullopt;
  double v = 0;
  // Accumulating in a double makes a very long run of digits lose precision instead of overflowing
  // an integer.
  for (char c : digits) v = v * 10 + (c - '0');
  return negative ? -v : v;
}

std::optional<double> stringToNumber(double value) { return stringToNumber(std::string_view(numberText(value))); }

std::optional<double> stringToNumber(const nlohmann::json& value) {
  if (value.is_string()) return stringToNumber(std::string_view(value.get_ref<const std::string&>()));
  if (value.is_number()) return stringToNumber(value.get<double>());
  return std::nullopt;
}

Utility::Utility(UtilityContext context) : context_(std::move(context)) {}

std::string Utility::comma_value(double amount) { return comma_value(numberText(amount)); }

std::string Utility::comma_value(std::string_view amount) {
  std::string s(amount);
  // A leading minus is stepped over so that it is not counted as a digit. "-1234.5" has its digit
  // run from 1 to 5, gets one comma at 2 and becomes "-1,234.5"; the fraction stays untouched.
  const std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  std::size_t end = start;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  // `end` is where the leading run of digits stops; each comma shortens that run.
  while (end - start >= 4) {
    // Working from the right keeps the earlier positions valid after an insertion. "1234567" goes
    // from end 7 to 4 ("1234,567"), then to 1 ("1,234,567"), where one digit is left and the loop
    // stops.
    end -= 3;
    s.insert(end, ",");
  }
  return s;
}

double Utility::round(double val, std::optional<int> decimal) {
  // Halves go towards positive infinity, not away from zero: 2.5 gives 3, but -2.5 gives -2.
  if (!decimal) return std::floor(val + 0.5);
  const double scale = std::pow(10.0, *decimal);
  return std::floor(val * scale + 0.5) / scale;
}

std::optional<std::string> Utility::number_format(double amount, int decimal) {
  if (!std::isfinite(amount)) return std::nullopt;
  if (decimal < 0) decimal = 0;
  if (decimal > 15) decimal = 15;
  // Rounding before the whole part is taken lets a carry reach it. For 1.999 with 2 decimals the
  // rounded value is 2, so whole is 2; the fraction is then round(-0.001) = 0 and the result is
  // "2.00".
  const double whole = std::floor(std::fabs(round(amount, decimal)));
  std::string out = comma_value(whole);
  if (decimal > 0) {
    double fraction = round(std::fabs(amount) - whole, decimal);
    // When whole was rounded up, the difference is slightly negative and could round below zero; a
    // minus sign must not get into the digits.
    if (fraction < 0) fraction = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimal, fraction);
    const std::string text = buf;
    const std::size_t dot = text.find('.');
    std::string digits = dot == std::string::npos ? "" : text.substr(dot + 1);
    digits.resize(static_cast<std::size_t>(decimal), '0');
    out += "." + digits;
  }
  return out;
}

std::optional<std::string> Utility::number_format(std::string_view amount, int decimal) {
  // A numeric text as the game's own number conversion reads it: a plain decimal.
  std::string text(amount);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // The text must be one number and nothing more. Spaces after it are skipped, so "12.5 " is
  // accepted, while "12abc" stops at the "a" and gives nothing.
  const double v = std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  if (end == text.c_str() || (end && *end != '\0')) return std::nullopt;
  return number_format(v, decimal);
}

bool Utility::hasNetwork() const {
  if (context_.isSimulator) return true;
  // Without a status function the network counts as present, so only a reported `none` gives false
  // outside the simulator.
  return !context_.networkStatus || context_.networkStatus() != platform::NetworkStatus::none;
}

common::GameZoneDate Utility::getTimezoneTime() const {
  // Without a clock the result is the date of second 0. The floor drops the part of a second
  // already begun.
  const double now = context_.wallClock ? context_.wallClock() : 0;
  return common::gameZoneDate(static_cast<std::int64_t>(std::floor(now)));
}

std::optional<std::string> Utility::escape(const std::optional<std::string>& str) {
  if (!str) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(str->size() * 3);
  for (char ch : *str) {
    // Bytes from 0x80 up can be negative as plain char, and the shift below would then index
    // outside kHex. As unsigned, the bytes C3 A9 become "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c == '\n') {
      out += "%0D%0A";
    } else if (c == ' ') {
      out += '+';
    } else if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::vector<std::string>> Utility::explode(std::string_view div, std::string_view str) {
  // An empty delimiter would be found at `from` again and again without moving on, so the loop
  // would not end.
  if (div.empty()) return std::nullopt;
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = str.find(div, from);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(str.substr(from, at - from));
    from = at + div.size();
  }
  // The rest after the last delimiter is added even when empty, so "a,,b" gives "a", "", "b", and
  // an empty text gives one empty piece.
  pieces.emplace_back(str.substr(from));
  return pieces;
}

std::pair<std::string, int> Utility::str_replace(const std::string& needle, const std::string& replace,
                                                  const std::string& haystack) {
  std::regex pattern;
  try {
    pattern = std::regex(needle, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    return {haystack, 0};
  }
  std::string out;
  int count = 0;
  auto last = haystack.cbegin();
  // The matches are joined by hand because regex_replace would give "$1" or "$&" in `replace` a
  // meaning. `last` is the end of the previous match: "a+" replaced by "-" in "baab" copies "b",
  // adds "-", then copies the final "b", with a count of 1.
  for (std::sregex_iterator it(haystack.begin(), haystack.end(), pattern), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    out += replace;
    last = (*it)[0].second;
    ++count;
  }
  out.append(last, haystack.cend());
  return {out, count};
}

std::string Utility::firstToUpper(std::string strToChange) {
  // Only an ASCII letter is changed; the first byte of a multi-byte character stays as it is.
  if (!strToChange.empty() && strToChange[0] >= 'a' && strToChange[0] <= 'z') {
    strToChange[0] = static_cast<char>(strToChange[0] - 'a' + 'A');
  }
  return strToChange;
}

void Utility::keepTableAside(const std::string& filename, const std::string& suffix, const std::string& why) {
  if (context_.files) recordFile(filename).keepAside(*context_.files, suffix, why);
}

// One StoreFile per name is kept as long as the utility lives. A fresh one for each call would
// forget a pending move and the last reported write problem. Map nodes stay in place, so the
// returned reference survives later insertions.
StoreFile& Utility::recordFile(const std::string& filename) {
  auto it = recordFiles_.find(filename);
  if (it != recordFiles_.end()) return it->second;
  StoreReport report;
  report.line = context_.report;
  if (context_.logEvent) {
    report.error = [log = context_.logEvent](const std::string& error) { log("Error", {{"error", error}}); };
  }
  // The limit is the one for Base64, since that is what the file holds: 4194304 bytes of JSON text
  // become at most 5592408.
  return recordFiles_.try_emplace(filename, "utility", filename, std::move(report), kMaxRecordFileBytes).first->second;
}

bool Utility::saveTable(const std::optional<nlohmann::json>& table, const std::string& filename) {
  return saveTableText(table ? jsonText(*table) : std::string("null"), filename);
}

bool Utility::saveTableText(std::string_view text, const std::string& filename) {
  if (!context_.files) return false;
  if (!platform::DocumentsFolder::isPlainName(filename)) return false;
  // The limits apply to the JSON text before encoding, as decodeTable applies them after decoding.
  // Syntax is not checked here, so the caller must pass real JSON text.
  if (text.size() > kMaxStoreFileBytes || !jsonTextDepthWithin(text)) {
    // The file would not load again; the one on disk stays as it is.
    const std::string line = "utility: " + filename + " not saved: the record is larger than " +
                             std::to_string(kMaxStoreFileBytes) + " bytes or nests deeper than " +
                             std::to_string(kMaxJsonDepth) + " levels and would not load again";
    if (context_.report) context_.report(line);
    if (context_.logEvent) context_.logEvent("Error", {{"error", line}});
    return false;
  }
  return recordFile(filename).write(*context_.files, encode::encode(text));
}

std::optional<nlohmann::json> Utility::decodeTable(std::string_view content) {
  // The record's JSON text, plain or in Base64, is held to the limits of a state file.
  nlohmann::json value = content.size() <= kMaxStoreFileBytes ? parseStoreJson<nlohmann::json>(content)
                                                              : nlohmann::json(nlohmann::json::value_t::discarded);
  // Content that is not plain JSON, or is too long to be, gets a second try as Base64. The decoded
  // size is checked before parsing.
  if (value.is_discarded()) {
    auto decoded = encode::decode(content);
    if (!decoded || decoded->size() > kMaxStoreFileBytes) return std::nullopt;
    value = parseStoreJson<nlohmann::json>(*decoded);
    if (value.is_discarded()) return std::nullopt;
  }
  if (value.is_null()) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> Utility::loadTable(const std::string& filename) {
  if (!context_.files || !platform::DocumentsFolder::isPlainName(filename)) return std::nullopt;
  StoreFile& file = recordFile(filename);
  const StoreFile::Content content = file.read(*context_.files);
  if (content.missing) return std::nullopt;
  if (!content.text) {
    file.keepAside(*context_.files, "unreadable", content.problem);
    return std::nullopt;
  }
  std::optional<nlohmann::json> value = decodeTable(*content.text);
  // The encoded null is a record file we wrote ourselves: nothing to keep.
  const bool wroteNull = *content.text == encode::encode("null") || *content.text == "null";
  // decodeTable gives nothing both for null and for unusable content, so the two are told apart
  // here. Otherwise a null written by saveTable would be moved aside at the next load.
  if (!value && !wroteNull) {
    file.keepAside(*context_.files, "unreadable",
                   content.text->empty() ? "is empty" : "is neither JSON nor Base64 of JSON within the limits");
  }
  return value;
}

}  // namespace dn7::game
