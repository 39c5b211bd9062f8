/*
 * Supplies the window layout of each skin: pixel positions and sizes of the window, buttons, page
 * area, title and logo, plus label colours and a few flags. Skin 0 is the base. Skins 1 to 3 start
 * from a copy of it and change only what differs, so any field they leave alone keeps skin 0's
 * value.
 */
#include "SkinLayout.h"

namespace
{
const QColor Grey(128, 128, 128);
const QColor White(255, 255, 255);
const QColor Ink(0x1F, 0x29, 0x37);

TSkinLayout Skin0()
{
    TSkinLayout s;
    s.Skin = 0;
    s.WindowSize = QSize(760, 550);
    s.ButtonMin = QPoint(696, 4);
    s.ButtonClose = QPoint(728, 4);
    s.ButtonHelp = QPoint(40, 510);
    s.ButtonLogLeft = 138;
    s.ButtonBackLeft = 426;
    s.ButtonNextLeft = 522;
    s.ButtonExitLeft = 672;
    s.BottomRowTop = 510;
    s.PageArea = QPoint(203, 74);
    s.PageAreaSize = QSize(525, 425);
    s.LabelTitle = QPoint(24, 43);
    s.LeftLogo = QPoint(12, 74);
    s.InfoLabelColor = Grey;
    s.TitleColor = Ink;
    return s;
}

TSkinLayout Skin1()
{
    TSkinLayout s = Skin0();
    s.Skin = 1;
    s.WindowSize = QSize(824, 606);
    s.ButtonMin = QPoint(766, 3);
    s.ButtonClose = QPoint(794, 3);
    s.ButtonHelp = QPoint(25, 566);
    s.ButtonLogLeft = 120;
    s.ButtonBackLeft = 400;
    s.ButtonNextLeft = 495;
    s.ButtonExitLeft = 730;
    s.BottomRowTop = 566;
    s.PageArea = QPoint(240, 110);
    s.PageAreaSize = QSize(525, 440);
    s.LabelTitle = QPoint(252, 70);
    s.LeftLogo = QPoint(30, 110);
    s.InfoLabelColor = White;
    s.TitleColor = White;
    return s;
}

TSkinLayout Skin2()
{
    // Keeps skin 0's window size and button columns, and shifts a few positions by a few pixels.
    TSkinLayout s = Skin0();
    s.Skin = 2;
    s.ButtonMin = QPoint(696, 6);
    s.ButtonHelp = QPoint(40, 513);
    s.BottomRowTop = 513;
    s.PageArea = QPoint(198, 74);
    s.LeftLogo = QPoint(10, 74);
    s.HelpMenuShift = 5;
    return s;
}

TSkinLayout Skin3()
{
    TSkinLayout s = Skin0();
    s.Skin = 3;
    s.ChromeButtons = false;
    s.ButtonHelp = QPoint(10, 515);
    s.ButtonLogLeft = 120;
    s.ButtonBackLeft = 350;
    s.ButtonNextLeft = 460;
    s.ButtonExitLeft = 665;
    s.BottomRowTop = 515;
    s.LabelTitle = QPoint(215, 55);
    s.TitleBold = false;
    s.InfoLabelColor = White;
    s.TitleColor = White;
    // Under the logo card: the card's artwork runs behind any text laid over it.
    s.VersionLabelTop = 480;
    s.ToolsLabelTop = 496;
    s.TransparentBottomRow = true;
    return s;
}
} // namespace

// Any number other than 1, 2 or 3, negatives included, gets skin 0.
TSkinLayout SkinLayoutFor(int skin)
{
    switch (skin)
    {
    case 1: return Skin1();
    case 2: return Skin2();
    case 3: return Skin3();
    default: return Skin0();
    }
}
