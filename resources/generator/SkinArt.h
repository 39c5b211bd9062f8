#pragma once
// The pictures of one resource folder: window background and shape, logos, mode pictures and
// the states of the caption and bottom-row buttons.

#include "SkinSpec.h"

#include <QImage>

enum class TCaptionGlyph
{
    Minimise,
    Close
};

// The window with a transparent outside (ARGB); main.bmp is this flattened onto magenta.
QImage DrawWindow(const TSkinSpec& spec);
QImage DrawTopLogo(const TSkinSpec& spec);
QImage DrawLeftLogo(const TSkinSpec& spec);
QImage DrawDownloadPicture(const TSkinSpec& spec);
QImage DrawConvertPicture(const TSkinSpec& spec);
// `window` is the flattened main.bmp: buttons are opaque BMPs, so they carry the piece of window
// they cover. `state` counts from 1 (normal, mouse over, pressed[, disabled]).
QImage DrawCaptionButton(const TSkinSpec& spec, const QImage& window, TCaptionGlyph glyph, int state);
QImage DrawBottomButton(const TSkinSpec& spec, const QImage& window, int state);

// Writes every picture of the folder into `folder`; false when a file cannot be written.
bool WriteSkinFolder(const TSkinSpec& spec, const QString& folder);
