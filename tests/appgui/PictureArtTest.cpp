// The picture generator's drawing, checked where a fault would show in the program: buttons that
// do not blend with the window under them, pink fringes on the shaped edge, unstable output.
#include "FormArt.h"
#include "PaintKit.h"
#include "SkinArt.h"

#include <QImage>
#include <gtest/gtest.h>

namespace
{

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class PictureArt : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { LoadBrandFonts(); }
};

} // namespace

TEST_F(PictureArt, ButtonPicturesBlendWithTheWindowUnderEveryButton)
{
    for (const TSkinGeometry& desc : SkinGeometrys()) {
        SCOPED_TRACE(desc.Folder.toStdString());
        const QImage window = FlattenOnMagenta(DrawWindow(desc));
        // One picture serves all five bottom buttons: its corners (outside the rounded face) show
        // the window where it was cut, so the window must look the same under every button.
        for (int state = 1; state <= 4; ++state) {
            const QImage button = DrawBottomButton(desc, window, state).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(button.size(), desc.BottomButton);
            const QPoint corners[] = {{0, 0}, {button.width() - 1, 0}, {0, button.height() - 1},
                                      {button.width() - 1, button.height() - 1}};
            for (int left : desc.BottomLefts)
                for (const QPoint& corner : corners)
                    EXPECT_TRUE(Near(button.pixel(corner), window.pixel(QPoint(left, desc.BottomTop) + corner), 3))
                        << "state " << state << " left " << left << " corner " << corner.x() << "," << corner.y();
        }
        for (TCaptionGlyph glyph : {TCaptionGlyph::Minimise, TCaptionGlyph::Close}) {
            const QImage button = DrawCaptionButton(desc, window, glyph, 1);
            ASSERT_EQ(button.size(), desc.CaptionButton);
            const QPoint pos = glyph == TCaptionGlyph::Minimise ? desc.MinPos : desc.ClosePos;
            EXPECT_TRUE(QRect(QPoint(0, 0), desc.Window).contains(QRect(pos, button.size())));
        }
    }
}

TEST_F(PictureArt, ShapedEdgeHasNoMagentaFringe)
{
    for (const TSkinGeometry& desc : SkinGeometrys()) {
        SCOPED_TRACE(desc.Folder.toStdString());
        const QImage window = FlattenOnMagenta(DrawWindow(desc));
        int fringe = 0;
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x) {
                const QRgb p = window.pixel(x, y);
                if (p == ShapeKeyColor)
                    continue;
                // A shown pixel tinted towards magenta: strong red and blue, weak green.
                if (qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 100)
                    ++fringe;
            }
        EXPECT_EQ(fringe, 0);
        // Corners are cut, the middle of every edge is kept.
        EXPECT_EQ(window.pixel(0, 0), ShapeKeyColor);
        EXPECT_EQ(window.pixel(window.width() - 1, window.height() - 1), ShapeKeyColor);
        EXPECT_NE(window.pixel(window.width() / 2, 0), ShapeKeyColor);
        EXPECT_NE(window.pixel(0, window.height() / 2), ShapeKeyColor);
    }
}

TEST_F(PictureArt, DrawingIsRepeatable)
{
    const TSkinGeometry desc = SkinGeometrys().front();
    EXPECT_EQ(DrawWindow(desc), DrawWindow(desc));
    EXPECT_EQ(DrawLeftLogo(desc), DrawLeftLogo(desc));
    EXPECT_EQ(DrawFormatButton(13, TButtonLook::Selected), DrawFormatButton(13, TButtonLook::Selected));
}

TEST_F(PictureArt, FormatCaptionsStayInsideTheirButtons)
{
    // The caption band of a format button is its lower part; text there that touches the left
    // or right edge column means the name was clipped.
    const QStringList formats = FormatNames();
    ASSERT_EQ(formats.size(), 24);
    for (int i = 0; i < formats.size(); ++i) {
        const QImage plain = DrawFormatButton(i, TButtonLook::Normal).convertToFormat(QImage::Format_ARGB32);
        int inkLeft = plain.width(), inkRight = -1;
        for (int y = 36; y < 52; ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (qGray(plain.pixel(x, y)) < 120 && qAlpha(plain.pixel(x, y)) > 200) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
        SCOPED_TRACE(formats[i].toStdString());
        ASSERT_GE(inkRight, 0); // there is a caption
        EXPECT_GE(inkLeft, 4);
        EXPECT_LE(inkRight, plain.width() - 5);
    }
}
