#pragma once
// A focus frame that follows the keyboard focus inside one window: a dark ring with a light ring
// inside it, drawn over the edge of the focused control. One of the two rings contrasts at least
// 4.5:1 with whatever lies under it, so the focus shows on light pages, dark skins and pictures
// alike, also on controls whose style draws no focus of its own (lists, picture buttons).
//
// Main thread only.

#include <QPointer>
#include <QWidget>

class QApplication;

class TFocusFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DarkWidth = 2;
    static constexpr int LightWidth = 1;

    // Follows the focus of `window`'s own controls; owned by the window.
    explicit TFocusFrame(QWidget* window);

    QWidget* Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FocusChanged(QWidget* now);
    void Follow(QWidget* target);
    void Place();

    QWidget* m_window;
    QPointer<QWidget> m_target;
};

// From now on every window the program shows (dialogs, message boxes, the log window) gets its
// own focus frame when it first appears; windows that made one themselves keep theirs.
void InstallFocusFrames(QApplication& app);
