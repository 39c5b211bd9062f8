/*
 * Provides the clickable labels used across the pages, plus helpers that build page parts.
 * TClickLabel emits Clicked on a left press, on unmodified Space, Return or Enter, and on the
 * accessibility press action. That action comes from a factory installed when the first label is
 * built; TLinkLabel is the underlined link form. AddSummaryBlock lays out a summary page's
 * heading, counters and folder link and returns the labels for the caller to fill. FitHeading
 * shrinks a heading's font until it fits its label.
 */
#include "PageWidgets.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace
{
// Only keys without modifiers count, so Shift+Enter and the like pass through.
bool ActivationKey(const QKeyEvent* event)
{
    const int key = event->key();
    return event->modifiers() == Qt::NoModifier &&
           (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

class TClickLabelAccessible : public QAccessibleWidget
{
public:
    explicit TClickLabelAccessible(TClickLabel* label)
        : QAccessibleWidget(label, label->Role())
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // An empty accessible name falls back to the visible text, which suits links whose caption
        // is their name.
        if (kind == QAccessible::Name && Label()->accessibleName().isEmpty())
            return Label()->text();
        return QAccessibleWidget::text(kind);
    }

    // The press action is listed first, ahead of the base widget's actions.
    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            emit Label()->Clicked();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TClickLabel* Label() const { return static_cast<TClickLabel*>(widget()); }
};

QAccessibleInterface* ClickLabelAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks every installed factory for each object; a null return lets the others answer.
    if (className == QLatin1String("TClickLabel") && object && object->isWidgetType())
        return new TClickLabelAccessible(static_cast<TClickLabel*>(object));
    return nullptr;
}
} // namespace

TClickLabel::TClickLabel(QAccessible::Role role, const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_role(role)
{
    // The function-local static installs the factory once per process, on the first label built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ClickLabelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Strong focus lets Tab and clicks give the label focus, which keyPressEvent needs.
    setFocusPolicy(Qt::StrongFocus);
}

bool TClickLabel::event(QEvent* event)
{
    // Enter on a focused link opens it rather than going to the window's Next.
    if (event->type() == QEvent::ShortcutOverride && ActivationKey(static_cast<QKeyEvent*>(event)))
    {
        // Accepting the shortcut override delivers the key to keyPressEvent instead of the
        // window's shortcuts.
        event->accept();
        return true;
    }
    return QLabel::event(event);
}

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        emit Clicked();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TClickLabel::keyPressEvent(QKeyEvent* event)
{
    if (ActivationKey(event))
    {
        emit Clicked();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent)
    : TClickLabel(QAccessible::Link, text, parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

QLabel* NewCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

TSummaryBlock AddSummaryBlock(QWidget* page, QVBoxLayout* layout)
{
    TSummaryBlock block;
    block.Title1 = new QLabel(page);
    QFont heading = block.Title1->font();
    heading.setBold(true);
    // The heading is 1.2 times the base size, for example 10 pt becomes 12 pt.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    block.Title1->setFont(heading);
    block.Title1->setWordWrap(true);
    layout->addWidget(block.Title1);
    layout->addSpacing(10);
    layout->addWidget(NewCaption(QStringLiteral("Summary"), page));

    auto* bevel = new QFrame(page);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);

    auto* counters = new QGridLayout;
    counters->setContentsMargins(16, 4, 0, 4);
    counters->setHorizontalSpacing(12);
    // Each counter shows "0" until the caller sets it; the value label is returned for that.
    const auto addCounter = [&](int row, const QString& caption) {
        counters->addWidget(new QLabel(caption, page), row, 0);
        auto* value = new QLabel(QStringLiteral("0"), page);
        counters->addWidget(value, row, 1);
        return value;
    };
    block.TotalFiles = addCounter(0, QStringLiteral("Total files:"));
    block.Succeeded = addCounter(1, QStringLiteral("Successed:"));
    block.Failed = addCounter(2, QStringLiteral("Failed:"));
    // The empty third column takes the spare width, so captions and values stay close at the left.
    counters->setColumnStretch(2, 1);
    layout->addLayout(counters);
    layout->addSpacing(10);

    block.Title2 = new QLabel(page);
    block.Title2->setWordWrap(true);
    layout->addWidget(block.Title2);
    block.OpenFolder = new TLinkLabel(QStringLiteral("Open folder"), page);
    block.OpenFolder->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
    layout->addWidget(block.OpenFolder, 0, Qt::AlignLeft);
    return block;
}

// The label's current width is the bound, so the label must be sized before this is called.
void FitHeading(QLabel* label, const QString& text, int maxHeight, qreal pointSize, qreal minPointSize)
{
    const int width = label->width();
    QFont font = label->font();
    qreal size = pointSize;
    // The font steps down by 0.5 pt until one line fits both the width and maxHeight. From 14 pt
    // with a minimum of 10, it tries 14 down to 10.5; if none fits, the loop ends at 10. A start
    // at or below the minimum is used unchanged.
    for (; size > minPointSize; size -= 0.5)
    {
        font.setPointSizeF(size);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= width && metrics.height() <= maxHeight)
            break;
    }
    font.setPointSizeF(size);
    const QFontMetrics metrics(font);
    // Wrapping is chosen only when the text is still too wide and two lines fit in maxHeight.
    const bool wrap = metrics.horizontalAdvance(text) > width && 2 * metrics.lineSpacing() <= maxHeight;
    label->setFont(font);
    label->setWordWrap(wrap);
    // A wrapped heading takes the full maxHeight. A single line takes its font height plus 2,
    // capped at maxHeight.
    label->resize(width, wrap ? maxHeight : std::min(metrics.height() + 2, maxHeight));
    label->setText(text);
}
