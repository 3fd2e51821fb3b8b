// The game's pictures: one function per image sheet and one for the single pictures.
// Each draws with the shared palette, writes its files and returns the packed sheet
// (for the contact sheet), or nothing with the reason in `error`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "output.h"
#include "sheets.h"

namespace dn7::tools {

// The palette of the cabinet: deep purple and red, gold trim, warm highlights.
namespace palette {
inline const Rgb night = hex(0x1c0630);
inline const Rgb purpleDeep = hex(0x2e0a4f);
inline const Rgb purple = hex(0x6a1b9a);
inline const Rgb violet = hex(0x9c3fd6);
inline const Rgb red = hex(0xc8102e);
inline const Rgb redDeep = hex(0x7a0a1e);
inline const Rgb gold = hex(0xf6c744);
inline const Rgb goldDeep = hex(0xa8700a);
inline const Rgb goldLight = hex(0xfff1b0);
inline const Rgb orange = hex(0xff8a1f);
inline const Rgb green = hex(0x22b14c);
inline const Rgb blue = hex(0x1f6fe0);
inline const Rgb cream = hex(0xfff6e0);
}  // namespace palette

// Frequently used text styles.
TextStyle goldTitle(std::string_view font, double size);
TextStyle whiteLabel(std::string_view font, double size);

std::optional<PackedSheet> makeItems(Output& out, std::string& error);
std::optional<PackedSheet> makeButtons(Output& out, std::string& error);
std::optional<PackedSheet> makeBigWins(Output& out, std::string& error);
std::optional<PackedSheet> makeGamble(Output& out, std::string& error);
std::optional<PackedSheet> makeGiftPopup(Output& out, std::string& error);
std::optional<PackedSheet> makeMatch(Output& out, std::string& error);
std::optional<PackedSheet> makeMenu(Output& out, std::string& error);
std::optional<PackedSheet> makeAvatars(Output& out, std::string& error);
std::optional<PackedSheet> makeWheel(Output& out, std::string& error);

// The single pictures (splash, cabinet, popups, backgrounds, coins...).
bool makePictures(Output& out, std::string& error);

// The house ads' banners, interstitials and video pictures.
bool makeHouseAds(Output& out, std::string& error);

// Every frame of every sheet with its name, for review.
bool makeContactSheet(Output& out, const std::vector<PackedSheet>& sheets, std::string& error);

// Shared drawing of symbols used on several sheets.
void drawGem(cairo_t* cr, double cx, double cy, double w, double h, Rgb color);
void drawCoin(cairo_t* cr, double cx, double cy, double r, double squash = 1.0);
void drawTrophy(cairo_t* cr, double cx, double cy, double size, Rgb color);
void drawSpeaker(cairo_t* cr, double cx, double cy, double size, bool on, Rgb color);
void drawGear(cairo_t* cr, double cx, double cy, double size, Rgb color);
void drawSeven(cairo_t* cr, double cx, double cy, double height);
void drawCherries(cairo_t* cr, double cx, double cy, double size);

}  // namespace dn7::tools
