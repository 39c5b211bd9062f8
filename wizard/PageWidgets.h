#pragma once
// Small widgets shared by the wizard pages. Main thread only.

#include <QAccessible>
#include <QLabel>

class QVBoxLayout;

// A label (text or picture) that acts as a button or a link: Clicked on a left click, and on
// Space or Enter while it has the focus; it is in the Tab order. Screen readers see it in `role`,
// named by its accessible name, else its text.
class TClickLabel : public QLabel
{
    Q_OBJECT
public:
    TClickLabel(QAccessible::Role role, const QString& text, QWidget* parent = nullptr);

    QAccessible::Role Role() const { return m_role; }

signals:
    void Clicked();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAccessible::Role m_role;
};

// A web-style link: hand cursor, underlined.
class TLinkLabel : public TClickLabel
{
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
};

// The common block of both summary pages: heading, "Summary", a bevel, the three counters
// (each "0"), the closing line and the "Open folder" link.
struct TSummaryBlock
{
    QLabel* Title1 = nullptr;
    QLabel* TotalFiles = nullptr;
    QLabel* Succeeded = nullptr;
    QLabel* Failed = nullptr;
    QLabel* Title2 = nullptr;
    TLinkLabel* OpenFolder = nullptr;
};
TSummaryBlock AddSummaryBlock(QWidget* page, QVBoxLayout* layout);

// A bold group caption in the house style.
QLabel* NewCaption(const QString& text, QWidget* parent);

// Sets `text` on a one-line heading label of fixed width: the font shrinks from `pointSize`
// towards `minPointSize` until the text fits the width and `maxHeight`; when even the smallest
// size is too wide it wraps onto two lines where the height allows. Never cut where there is room.
void FitHeading(QLabel* label, const QString& text, int maxHeight, qreal pointSize, qreal minPointSize);
