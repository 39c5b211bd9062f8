/*
 * Draws a two-ring focus frame over whichever control holds the keyboard focus in one window. Each
 * frame listens to the application's focusChanged signal. FocusChanged keeps only controls of its
 * own window, and Follow moves the event filter from the old target to the new one and reparents
 * the frame as the target's sibling. Place then copies the target's geometry and raises the frame.
 * The installer watches every object's events and gives each ordinary top-level window a frame
 * when it is first shown.
 */
#include "FocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

TFocusFrame::TFocusFrame(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    // Clicks pass through to the control underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reparenting the frame then sends no child events to its new parent.
    setAttribute(Qt::WA_NoChildEventsForParent);
    // The frame itself must never take the focus, or it would chase itself.
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void TFocusFrame::FocusChanged(QWidget* now)
{
    // Focus moving to another window, to the window itself or to nothing makes `own` false, which
    // hides the frame.
    const bool own = now && now != m_window && now->window() == m_window && now->parentWidget();
    Follow(own ? now : nullptr);
}

void TFocusFrame::Follow(QWidget* target)
{
    if (m_target == target)
        return;
    // m_target is a QPointer, so a destroyed target reads as null here and there is no filter to
    // remove.
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (!m_target)
    {
        hide();
        return;
    }
    m_target->installEventFilter(this);
    // A sibling of the control, so it moves and clips with it.
    if (parentWidget() != m_target->parentWidget())
        setParent(m_target->parentWidget());
    Place();
}

void TFocusFrame::Place()
{
    if (!m_target || !m_target->isVisible())
    {
        hide();
        return;
    }
    // geometry() is in the parent's coordinates; as a sibling, the frame shares them and covers
    // the control exactly, with the rings drawn inside its edge.
    setGeometry(m_target->geometry());
    // Raising puts the frame above the control; a ZOrderChange of the target calls Place again to
    // re-raise it.
    raise();
    show();
    update();
}

bool TFocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target)
    {
        switch (event->type())
        {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            Place();
            break;
        // Keeps the frame a sibling when the control moves to another parent.
        case QEvent::ParentChange:
            setParent(m_target->parentWidget());
            Place();
            break;
        default:
            break;
        }
    }
    // Returns the base result, so events reach the control as usual.
    return QWidget::eventFilter(watched, event);
}

void TFocusFrame::paintEvent(QPaintEvent*)
{
    // Only the rings: the control shows through the middle.
    QPainter painter(this);
    // The inner rectangle cuts a hole in the path under QPainterPath's default odd-even fill,
    // leaving only a band `width` wide. For a 100x30 frame, the dark band is 2 pixels and the
    // white ring fills the 96x26 rectangle inside it, 1 pixel wide.
    const auto fillRing = [&painter](const QRect& outer, int width, const QColor& color) {
        QPainterPath ring;
        ring.addRect(outer);
        ring.addRect(outer.adjusted(width, width, -width, -width));
        painter.fillPath(ring, color);
    };
    fillRing(rect(), DarkWidth, QColor(20, 20, 20));
    fillRing(rect().adjusted(DarkWidth, DarkWidth, -DarkWidth, -DarkWidth), LightWidth, Qt::white);
}

namespace
{
class TFocusFrameInstaller : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
        {
            auto* widget = static_cast<QWidget*>(watched);
            if (NeedsFrame(widget))
                new TFocusFrame(widget);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool NeedsFrame(const QWidget* widget)
    {
        if (!widget->isWindow())
            return false;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            return false;
        // findChild searches all descendants, so a frame that has become a control's sibling still
        // counts and no window gets a second one.
        return widget->findChild<TFocusFrame*>() == nullptr;
    }
};
} // namespace

void InstallFocusFrames(QApplication& app)
{
    // The installer is owned by `app`, and a filter on the application sees events of every
    // object.
    app.installEventFilter(new TFocusFrameInstaller(&app));
}
