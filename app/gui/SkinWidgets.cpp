#include "SkinWidgets.h"

#include "ScreenPictures.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr QRgb ShapeKeyColor = 0xFFFF00FF; // RGB 255,0,255

// Caption of a disabled button: its normal colour, faded.
QColor FadedColor(QColor color)
{
    color.setAlphaF(color.alphaF() * 0.45f);
    return color;
}

// "&Next" read as "Next"; "&&" stays one ampersand.
QString WithoutMnemonic(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    return caption.replace(u'\x01', u'&');
}

class TImageButtonAccessible : public QAccessibleWidget
{
public:
    explicit TImageButtonAccessible(TImageButton* button)
        : QAccessibleWidget(button)
    {
    }

    QAccessible::Role role() const override
    {
        if (Button()->Menu())
            return QAccessible::ButtonMenu;
        if (Button()->isCheckable())
            return Button()->IsExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = Button()->isCheckable();
        state.checked = Button()->isChecked();
        state.pressed = Button()->isDown();
        state.hasPopup = Button()->Menu() != nullptr;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !Button()->accessibleName().isEmpty())
            return QAccessibleWidget::text(kind);
        const QString caption = WithoutMnemonic(Button()->text());
        return caption.isEmpty() ? Button()->toolTip() : caption;
    }

    QStringList actionNames() const override
    {
        QString action = Button()->isCheckable() ? toggleAction() : pressAction();
        if (Button()->Menu())
            action = showMenuAction();
        return QStringList(action) + QAccessibleWidget::actionNames();
    }

    // As Qt's own buttons do: the click comes from the event loop, so a press that opens a modal
    // box answers the screen reader at once instead of when the box closes.
    void doAction(const QString& action) override
    {
        if (action == pressAction() || action == toggleAction() || action == showMenuAction())
            Button()->animateClick();
        else
            QAccessibleWidget::doAction(action);
    }

    // The open menu hangs below its button: popups are no children of the application.
    int childCount() const override { return OpenMenu() ? 1 : 0; }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && OpenMenu() ? QAccessible::queryAccessibleInterface(OpenMenu()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && OpenMenu() && child->object() == OpenMenu() ? 0 : -1;
    }

private:
    TImageButton* Button() const { return static_cast<TImageButton*>(widget()); }
    QMenu* OpenMenu() const
    {
        QMenu* menu = Button()->Menu();
        return menu && menu->isVisible() ? menu : nullptr;
    }
};

QAccessibleInterface* ImageButtonAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TImageButton") && object && object->isWidgetType())
        return new TImageButtonAccessible(static_cast<TImageButton*>(object));
    return nullptr;
}

} // namespace

TImageButton::TImageButton(QWidget* parent)
    : QAbstractButton(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ImageButtonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked && IsExclusive())
            KeepTabOnChecked();
    });
}

void TImageButton::KeepTabOnChecked()
{
    // Tab enters a group at its checked button, as with radio buttons; the arrows move inside.
    // A checked button that is not shown leaves every button to Tab.
    const bool shown = isVisibleTo(parentWidget());
    for (QAbstractButton* member : group()->buttons())
        member->setFocusPolicy(member == this || !shown ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TImageButton::IsExclusive() const
{
    return group() && group()->exclusive();
}

void TImageButton::SetMenu(QMenu* menu)
{
    m_menu = menu;
}

void TImageButton::LoadPictures(const QString& folder, const QString& prefix, int count)
{
    const QDir dir(folder);
    for (int i = 0; i < count && i < int(m_pictures.size()); ++i)
        SetPicture(TState(i), LoadScreenPicture(dir.filePath(prefix + u'_' + QString::number(i + 1) + u".bmp"),
                                                devicePixelRatioF()));
}

void TImageButton::SetPicture(TState state, const QPixmap& pixmap)
{
    m_pictures[state] = pixmap;
    if (state == bsNormal) {
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

void TImageButton::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void TImageButton::SetCaptionColor(const QColor& color)
{
    m_captionColor = color;
    update();
}

TImageButton::TState TImageButton::CurrentState() const
{
    if (!isEnabled())
        return bsDisabled;
    if (isDown())
        return bsPressed;
    if (m_hover)
        return bsHover;
    return bsNormal;
}

QSize TImageButton::sizeHint() const
{
    if (!m_pictures[bsNormal].isNull())
        return m_pictures[bsNormal].deviceIndependentSize().toSize();
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    return QSize(qMax(75, caption.width() + 24), qMax(25, caption.height() + 10));
}

void TImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A picture made for another ratio than the screen's is resampled, not shown with doubled pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const TState state = CurrentState();
    const QPixmap& own = m_pictures[isChecked() && state != bsDisabled ? bsPressed : state];
    const QPixmap& picture = own.isNull() ? m_pictures[bsNormal] : own;

    if (!m_transparent) {
        if (!picture.isNull()) {
            painter.drawPixmap(0, 0, picture);
        } else {
            // No pictures: a plain flat button in the palette's colours.
            QColor face = palette().color(QPalette::Button);
            if (state == bsHover)
                face = face.lighter(106);
            else if (state == bsPressed)
                face = face.darker(112);
            painter.setPen(palette().color(state == bsDisabled ? QPalette::Midlight : QPalette::Mid));
            painter.setBrush(face);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }

    QColor caption = m_captionColor.isValid() ? m_captionColor : palette().color(QPalette::Active, QPalette::ButtonText);
    if (state == bsDisabled)
        caption = FadedColor(caption);
    QRect textRect = rect();
    // Pressed buttons nudge their caption; a transparent button shows hover by underlining.
    if (state == bsPressed)
        textRect.translate(1, 1);
    QFont font = painter.font();
    if (m_transparent && state == bsHover) {
        font.setUnderline(true);
        painter.setFont(font);
    }
    painter.setPen(caption);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TImageButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TImageButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QPixmap ApplyWindowShape(QWidget* window, const QString& bitmapFile)
{
    QImage picture(bitmapFile);
    if (picture.isNull())
        return {};
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // The shape comes from the 1x picture: the mask is in the window's logical pixels.

    // The shape is built from runs of non-magenta pixels row by row; this avoids depending on
    // how a 1-bit mask image maps its two colours to "set" and "clear".
    QRegion shape;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int runStart = -1;
        for (int x = 0; x <= picture.width(); ++x) {
            const bool inside = x < picture.width() && line[x] != ShapeKeyColor;
            if (inside && runStart < 0)
                runStart = x;
            else if (!inside && runStart >= 0) {
                shape += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }

    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setFixedSize(picture.size());
    window->setMask(shape);
    return LoadScreenPicture(bitmapFile, window->devicePixelRatioF(), TPictureKey::Magenta);
}
