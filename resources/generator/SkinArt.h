#pragma once
// The pictures of one resource folder: window background and shape, logos, mode pictures and
// the states of the caption and bottom-row buttons.

#include "SkinGeometry.h"

#include <QImage>

enum class TCaptionGlyph
{
    Minimise,
    Close
};

// Each picture is drawn at `scale` (1 or 2, see PictureScales) in the same logical size.
// The window with a transparent outside (ARGB); main.bmp is this flattened onto magenta.
QImage DrawWindow(const TSkinGeometry& desc, int scale = 1);
QImage DrawTopLogo(const TSkinGeometry& desc, int scale = 1);
QImage DrawLeftLogo(const TSkinGeometry& desc, int scale = 1);
QImage DrawDownloadPicture(const TSkinGeometry& desc, int scale = 1);
QImage DrawConvertPicture(const TSkinGeometry& desc, int scale = 1);
// `window` is the flattened main.bmp at the scale wanted: buttons are opaque BMPs, so they carry
// the piece of window they cover. `state` counts from 1 (normal, mouse over, pressed[, disabled]).
QImage DrawCaptionButton(const TSkinGeometry& desc, const QImage& window, TCaptionGlyph glyph, int state);
QImage DrawBottomButton(const TSkinGeometry& desc, const QImage& window, int state);

// Writes every picture of the folder into `folder` at every scale; false when a file cannot be
// written.
bool WriteSkinFolder(const TSkinGeometry& desc, const QString& folder);
