#pragma once
// The program's icon for the desktop's menus and file managers, in the freedesktop hicolor theme:
// PNGs at the usual sizes and a scalable SVG, all of one application icon of the edition table.

#include <QString>
#include <array>

// The sizes of the PNG icons, in pixels (square).
inline constexpr std::array<int, 8> DesktopIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// Writes `themeFolder`/NxN/apps/`fileName`.png for every size and
// `themeFolder`/scalable/apps/`fileName`.svg, drawn from icon `iconIndex` of IconNames().
bool WriteDesktopIcons(const QString& themeFolder, int iconIndex, const QString& fileName);
