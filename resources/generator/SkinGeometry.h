#pragma once
// Geometry and colours of the four resource folders. The positions mirror the main window's
// layout table for each skin (client-area pixels); change them together.

#include "PaintKit.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

enum class TBody
{
    Light, // light window body, dark header band; the title is drawn in dark text
    Dark   // dark window body; the title and labels are white
};

struct TSkinTheme
{
    TGradient Header;     // header band (and the dark body of dark skins)
    TGradient Body;       // window body
    TGradient Card;       // logo and mode-picture cards
    QColor Accent;        // lines, hover tints
    QColor AccentStrong;  // pressed tints
    QColor Frame;         // window outline
};

struct TSkinGeometry
{
    QString Folder;        // "res", "res1", ...
    int Skin = 0;
    TBody Body = TBody::Light;
    QSize Window;
    QPoint MinPos;
    QPoint ClosePos;
    QSize CaptionButton;   // minimise / close picture size
    bool CaptionButtonsShown = true;
    int HeaderHeight = 36;
    int BottomTop = 0;
    std::array<int, 5> BottomLefts{}; // Help, Log, Back, Next, Exit
    QSize BottomButton;
    QRect PageArea;
    QPoint TitlePos;
    QPoint LeftLogoPos;    // where the main window shows "leftlogo.png"
    QSize LeftLogo;
    int LabelsTop = -1;    // labels drawn over the left logo from this client y (skin 3)
    int WindowRadius = 10;
    TSkinTheme Theme;
};

// The four resource folders: "res" (skin 0), "res1" (skin 1), "res2" (skin 2), "res3" (skin 3).
std::vector<TSkinGeometry> SkinGeometrys();
