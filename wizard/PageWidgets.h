#pragma once
// Small widgets shared by the wizard pages. Main thread only.

#include <QLabel>

class QVBoxLayout;

// A label that acts as a web-style link: hand cursor, underlined, Clicked on a left click.
class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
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
