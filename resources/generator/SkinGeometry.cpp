/*
 * Fixed layouts and colour themes for the four skins. SkinGeometrys returns them in skin order 0
 * to 3, and each one sets Folder and Skin to match. Skin2 starts from Skin0 and overrides only a
 * few positions and the theme, so other edits to Skin0 also change skin 2. Theme initialisers
 * follow the field order of TSkinTheme: the Header, Body and Card gradients, then Accent,
 * AccentStrong and Frame.
 */
#include "SkinGeometry.h"

namespace {

TSkinGeometry Skin0()
{
    TSkinGeometry s;
    s.Folder = QStringLiteral("res");
    s.Skin = 0;
    s.Body = TBody::Light;
    s.Window = QSize(760, 550);
    // Minimise spans 696..724 and close spans 728..756, which leaves 4 pixels to the 760-pixel
    // right edge.
    s.MinPos = QPoint(696, 4);
    s.ClosePos = QPoint(728, 4);
    s.CaptionButton = QSize(28, 22);
    // The buttons span 510..538, 12 pixels above the bottom of the 550-pixel window.
    s.BottomTop = 510;
    s.BottomLefts = {40, 138, 426, 522, 672};
    // Exit starts at 672 in a 760-pixel window: 80 pixels keep it clear of the rounded corner.
    s.BottomButton = QSize(80, 28);
    // The page spans x 203..728 and y 74..499; the panel adds 5 pixels around it.
    s.PageArea = QRect(203, 74, 525, 425);
    s.TitlePos = QPoint(24, 43);
    s.LeftLogoPos = QPoint(12, 74);
    s.LeftLogo = QSize(180, 400);
    s.Theme = {{QColor(0x0B, 0x2E, 0x6B), QColor(0x0E, 0x6F, 0x86)},
               {QColor(0xF5, 0xF8, 0xFB), QColor(0xE6, 0xEC, 0xF3)},
               {QColor(0x10, 0x3F, 0x91), QColor(0x12, 0x9E, 0xA6)},
               QColor(0x16, 0x8F, 0xC0), QColor(0x0D, 0x5E, 0x9C), QColor(0x0A, 0x24, 0x52)};
    return s;
}

TSkinGeometry Skin1()
{
    TSkinGeometry s;
    s.Folder = QStringLiteral("res1");
    s.Skin = 1;
    s.Body = TBody::Dark;
    s.Window = QSize(824, 606);
    s.MinPos = QPoint(766, 3);
    s.ClosePos = QPoint(794, 3);
    s.CaptionButton = QSize(26, 22);
    s.BottomTop = 566;
    s.BottomLefts = {25, 120, 400, 495, 730};
    s.BottomButton = QSize(84, 28);
    s.PageArea = QRect(240, 110, 525, 440);
    s.TitlePos = QPoint(252, 70);
    s.LeftLogoPos = QPoint(30, 110);
    s.LeftLogo = QSize(180, 400);
    s.Theme = {{QColor(0x1B, 0x1E, 0x23), QColor(0x2A, 0x2E, 0x35)},
               {QColor(0x2C, 0x30, 0x37), QColor(0x1E, 0x21, 0x26)},
               {QColor(0xFF, 0x9A, 0x2E), QColor(0xD9, 0x52, 0x1A)},
               QColor(0xFF, 0x8A, 0x1F), QColor(0xD9, 0x66, 0x0B), QColor(0x0E, 0x10, 0x13)};
    return s;
}

TSkinGeometry Skin2()
{
    // Everything not set below, including Window, ClosePos, Body and the button sizes, comes from
    // skin 0.
    TSkinGeometry s = Skin0();
    s.Folder = QStringLiteral("res2");
    s.Skin = 2;
    s.MinPos = QPoint(696, 6);
    // Moves the row down 3 pixels, to 513..541.
    s.BottomTop = 513;
    s.PageArea = QRect(198, 74, 525, 425);
    s.LeftLogoPos = QPoint(10, 74);
    s.Theme = {{QColor(0x36, 0x1F, 0x7A), QColor(0x6D, 0x35, 0xB8)},
               {QColor(0xF7, 0xF5, 0xFC), QColor(0xEB, 0xE6, 0xF5)},
               {QColor(0x4A, 0x27, 0xA8), QColor(0xB0, 0x4C, 0xD6)},
               QColor(0x8A, 0x55, 0xE0), QColor(0x5E, 0x32, 0xB0), QColor(0x2A, 0x17, 0x5E)};
    return s;
}

TSkinGeometry Skin3()
{
    TSkinGeometry s;
    s.Folder = QStringLiteral("res3");
    s.Skin = 3;
    s.Body = TBody::Dark;
    s.Window = QSize(760, 550);
    // The buttons are hidden in this layout; their pictures still exist for completeness.
    s.MinPos = QPoint(696, 4);
    s.ClosePos = QPoint(728, 4);
    s.CaptionButton = QSize(28, 22);
    s.CaptionButtonsShown = false;
    s.BottomTop = 515;
    s.BottomLefts = {10, 120, 350, 460, 665};
    s.BottomButton = QSize(84, 28);
    s.PageArea = QRect(203, 74, 525, 425);
    s.TitlePos = QPoint(215, 55);
    s.LeftLogoPos = QPoint(12, 74);
    s.LeftLogo = QSize(180, 400);
    // Both the preview labels and the quiet band in DrawLeftLogo depend on this value being 0 or
    // more.
    s.LabelsTop = 165;
    s.Theme = {{QColor(0x0A, 0x2F, 0x24), QColor(0x10, 0x4A, 0x37)},
               {QColor(0x11, 0x3D, 0x2F), QColor(0x0A, 0x29, 0x20)},
               {QColor(0x14, 0x7A, 0x52), QColor(0x2F, 0xB5, 0x6F)},
               QColor(0x3C, 0xC8, 0x7E), QColor(0x1E, 0x8F, 0x58), QColor(0x05, 0x1A, 0x13)};
    return s;
}

} // namespace

std::vector<TSkinGeometry> SkinGeometrys()
{
    // The order here sets the order in which folders are written and previewed.
    return {Skin0(), Skin1(), Skin2(), Skin3()};
}
