#pragma once
// The skinning layer: picture buttons drawn from the resource folder's bitmaps and windows
// shaped by a bitmap whose magenta (RGB 255,0,255) pixels are transparent. Main thread only.

#include <QAbstractButton>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <array>

class QWidget;

// A button drawn from up to four pictures: normal, mouse over, pressed, disabled. It sizes
// itself to its picture. Without pictures it draws a plain flat button. With Transparent set it
// draws no picture, only its caption (used by skin 3 for the bottom row), in CaptionColor.
// A checked button shows its pressed picture. Screen readers see a button (a radio button when
// checkable in an exclusive button group, a menu button with its menu as child while that menu is open),
// named by its accessible name, else its caption, else its tooltip.
class TImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum TState { bsNormal = 0, bsHover = 1, bsPressed = 2, bsDisabled = 3 };

    explicit TImageButton(QWidget* parent = nullptr);

    // Loads "<prefix>_1.bmp" .. "<prefix>_<count>.bmp" from `folder` for the button's screen
    // (their @2x twins on a high-resolution one); missing files leave the state without a picture
    // (the normal picture stands in for it).
    void LoadPictures(const QString& folder, const QString& prefix, int count);
    void SetPicture(TState state, const QPixmap& pixmap);
    void SetTransparent(bool transparent);
    void SetCaptionColor(const QColor& color);
    TState CurrentState() const;
    // The menu this button opens (it opens it itself through its action); null for none.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return m_menu; }
    bool IsExclusive() const; // checkable in an exclusive QButtonGroup

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void KeepTabOnChecked();

    std::array<QPixmap, 4> m_pictures;
    bool m_hover = false;
    bool m_transparent = false;
    QColor m_captionColor;
    QPointer<QMenu> m_menu;
};

// Makes `window` frameless, sets its mask from the picture's non-magenta pixels, sizes it to the
// picture and returns the picture with magenta made transparent (for painting the background),
// loaded for the window's screen like LoadScreenPicture.
// A null picture leaves the window framed and unchanged and returns a null pixmap.
QPixmap ApplyWindowShape(QWidget* window, const QString& bitmapFile);
