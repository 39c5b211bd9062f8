#pragma once
// Window placement of a QWidget in the settings file (sections "Form" and "FormLog").

#include "globals.h"

#include <string>

class QWidget;

// Reads the placement, clamps it to the primary screen, moves the window (its size is kept) and
// sets it maximised or normal. An empty file name means the settings file.
void RestorePlacement(const std::string& section, QWidget* window, const std::string& fileName = {},
                      const TGlobalVars& vars = GlobalVars());
// Writes x, y, height, width and maximized; false when the file could not be written.
bool SavePlacement(const std::string& section, const QWidget* window, const std::string& fileName = {},
                   const TGlobalVars& vars = GlobalVars());
