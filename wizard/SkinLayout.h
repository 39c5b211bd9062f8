#pragma once
// Positions of the main window's chrome for each skin of the edition file ("Skin" 0..3).
// Pure data; the main window applies it. Main thread only.

#include <QColor>
#include <QPoint>
#include <QSize>

struct TSkinLayout
{
    int Skin = 0;             // the row actually used (any unknown value uses row 0)
    QSize WindowSize;         // used when "main.bmp" is missing
    bool ChromeButtons = true; // minimise and close shown
    QPoint ButtonMin;
    QPoint ButtonClose;
    QPoint ButtonHelp;
    int ButtonLogLeft = 0;
    int ButtonBackLeft = 0;
    int ButtonNextLeft = 0;
    int ButtonExitLeft = 0;
    int BottomRowTop = 0;
    QPoint PageArea;
    QSize PageAreaSize;
    QPoint LabelTitle;
    QPoint LeftLogo;
    bool TitleBold = true;
    QColor InfoLabelColor;    // version and tools labels
    QColor TitleColor;        // over the skin's own background
    int VersionLabelTop = -1; // -1: placed under the left logo
    int ToolsLabelTop = -1;
    bool TransparentBottomRow = false; // bottom buttons drawn without pictures, white captions
    int HelpMenuShift = 0;
};

TSkinLayout SkinLayoutFor(int skin);
