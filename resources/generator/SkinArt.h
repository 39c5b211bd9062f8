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

// The window with a transparent outside (ARGB); main.bmp is this flattened onto magenta.
QImage DrawWindow(const TSkinGeometry& desc);
QImage DrawTopLogo(const TSkinGeometry& desc);
QImage DrawLeftLogo(const TSkinGeometry& desc);
QImage DrawDownloadPicture(const TSkinGeometry& desc);
QImage DrawConvertPicture(const TSkinGeometry& desc);
// `window` is the flattened main.bmp: buttons are opaque BMPs, so they carry the piece of window
// they cover. `state` counts from 1 (normal, mouse over, pressed[, disabled]).
QImage DrawCaptionButton(const TSkinGeometry& desc, const QImage& window, TCaptionGlyph glyph, int state);
QImage DrawBottomButton(const TSkinGeometry& desc, const QImage& window, int state);

// Writes every picture of the folder into `folder`; false when a file cannot be written.
bool WriteSkinFolder(const TSkinGeometry& desc, const QString& folder);
