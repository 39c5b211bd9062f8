#pragma once
// Line pictograms drawn into a square-ish box in one colour: the vocabulary shared by the mode
// pictures, the category and format buttons and the audio icon.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

enum class TPictogram
{
    None,
    Film,        // a film frame with a play triangle
    Note,        // a pair of beamed notes
    Wave,        // a sound wave (bars)
    Player,      // pocket player with a click wheel
    Phone,       // touch phone
    KeyPhone,    // phone with a keyboard
    CandyPhone,  // classic mobile phone with a keypad
    Tablet,      // tablet
    Television,  // TV set on a stand
    Handheld,    // wide handheld console
    Device,      // phone and tablet together (the device class)
    DownloadTray // arrow into a tray
};

void DrawPictogram(QPainter& painter, TPictogram kind, const QRectF& box, const QColor& color);
