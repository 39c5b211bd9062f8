#pragma once
// The log window: engine log lines and start-up errors as plain text. Lives for the whole run,
// hidden until the user presses Log. Main thread only.

#include <QDialog>
#include <cstdint>

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TFormLog : public QDialog
{
    Q_OBJECT
public:
    // A task that logs without end must not take all memory: beyond this many lines the oldest
    // go, and the window's first line says so (that notice is not counted).
    static constexpr int MaxLogLines = 10000;
    static QString DroppedLinesNotice();

    explicit TFormLog(QWidget* parent = nullptr);

    // Appends one line unchanged.
    void AppendLine(const QString& line);
    // One engine line: "#" + thread id + "." + level ordinal + ": " + message.
    void AppendEngineLine(uint32_t threadId, int level, const QString& message);
    QStringList Lines() const;
    // Writes every line ended by CR LF, replacing the file atomically; on failure shows the error
    // in an error box and returns false. Save Log... calls it with the chosen file.
    bool SaveToFile(const QString& fileName);

    // Shows the window (not modal, on top); the placement is restored from "FormLog".
    void ShowLog();

    QPlainTextEdit* MemoLog = nullptr;
    QWidget* PanelBottom = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonSave = nullptr;

    // Lays the three buttons out centred in the bottom panel.
    void PanelBottomResize();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ButtonSaveClick();
    void ButtonDeleteClick();
    void SaveLogPlacement();
    void DropOldestLine();

    int m_logLineCount = 0;     // lines in MemoLog, the notice not counted
    bool m_linesDropped = false; // the notice stands in the first line
};
