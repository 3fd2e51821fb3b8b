// Symbol ids of the reels and the bar groups. Ids 1 to 12 are the items of a reel strip;
// 13 and 14 exist only for the pay and highlight rules. Rules always go by name: the
// 3-bar diamonds are numbered Down before Up, unlike the 1-bar and 2-bar ones.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace dn7::slot {

using SymbolId = int;

namespace symbols {

inline constexpr SymbolId diamond1Up = 1;
inline constexpr SymbolId diamond1Down = 2;
inline constexpr SymbolId diamond2Up = 3;
inline constexpr SymbolId diamond2Down = 4;
inline constexpr SymbolId diamond3Down = 5;
inline constexpr SymbolId diamond3Up = 6;
inline constexpr SymbolId bar2 = 7;
inline constexpr SymbolId bar3 = 8;
inline constexpr SymbolId seven = 9;
inline constexpr SymbolId bar1 = 10;
inline constexpr SymbolId cherry = 11;
inline constexpr SymbolId lowWild = 12;
inline constexpr SymbolId highWild = 13;
inline constexpr SymbolId extraSeven = 14;

// The highest id of all, so tables indexed by id can hold kLastSymbol + 1 entries.
inline constexpr SymbolId kLastSymbol = extraSeven;

// A position of a forced result that is still to be drawn. A finished result has none.
inline constexpr SymbolId kEmpty = -1;

// Each group lists its two diamonds and its plain bar. The order is part of the odds: a
// forced bar result draws 1 to 3 and shows that member of the list.
using BarGroup = std::array<SymbolId, 3>;
inline constexpr BarGroup bar1s{diamond1Up, diamond1Down, bar1};
inline constexpr BarGroup bar2s{diamond2Up, diamond2Down, bar2};
inline constexpr BarGroup bar3s{diamond3Down, diamond3Up, bar3};

inline constexpr std::array<SymbolId, 3> upDiamonds{diamond1Up, diamond2Up, diamond3Up};
inline constexpr std::array<SymbolId, 3> downDiamonds{diamond1Down, diamond2Down, diamond3Down};

}  // namespace symbols

namespace detail {
// Membership of ids 0 to 31 as bit masks, so the tests compile without branches.
constexpr std::uint32_t maskOf(std::initializer_list<SymbolId> ids) {
  std::uint32_t m = 0;
  for (SymbolId id : ids) m |= 1u << id;
  return m;
}
constexpr bool inMask(std::uint32_t mask, SymbolId id) {
  const auto u = static_cast<std::uint32_t>(id);
  return (((mask >> (u & 31)) & 1u) != 0) & (u < 32);
}
}  // namespace detail

constexpr bool isUpDiamond(SymbolId id) {
  return detail::inMask(detail::maskOf({symbols::diamond1Up, symbols::diamond2Up, symbols::diamond3Up}), id);
}

constexpr bool isDownDiamond(SymbolId id) {
  return detail::inMask(
      detail::maskOf({symbols::diamond1Down, symbols::diamond2Down, symbols::diamond3Down}), id);
}

// Which bar group an id belongs to: 1, 2 or 3, or 0 for a symbol that is no bar.
constexpr int barGroupOf(SymbolId id) {
  switch (id) {
    case symbols::diamond1Up:
    case symbols::diamond1Down:
    case symbols::bar1:
      return 1;
    case symbols::diamond2Up:
    case symbols::diamond2Down:
    case symbols::bar2:
      return 2;
    case symbols::diamond3Down:
    case symbols::diamond3Up:
    case symbols::bar3:
      return 3;
    default:
      return 0;
  }
}

// The group's Up and Down diamonds, whatever order the group lists them in.
constexpr SymbolId upDiamondOf(const symbols::BarGroup& group) {
  for (SymbolId id : group)
    if (isUpDiamond(id)) return id;
  return symbols::kEmpty;
}

constexpr SymbolId downDiamondOf(const symbols::BarGroup& group) {
  for (SymbolId id : group)
    if (isDownDiamond(id)) return id;
  return symbols::kEmpty;
}

// Frame of the items image sheet that draws an id: "item7", lit "item7lit".
inline std::string itemFrameName(SymbolId id, bool lit) {
  return "item" + std::to_string(id) + (lit ? "lit" : "");
}

}  // namespace dn7::slot
