#pragma once
// The conversion pages of the wizard: input list (Step1), output settings (Step2), progress
// (Step3) and summary (Step4). Each page only builds its controls and the small behaviour the
// wizard needs from it; the conversion parts fill them. Main thread only.

#include "Editions.h"
#include "OutputPage.h"
#include "globals.h"

#include <QWidget>
#include <array>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class TLinkLabel;
class QLineEdit;
class QMenu;
class TInputFileList;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTreeWidget;

// Step1: the input file list with its commands (buttons, shortcuts and context menu).
class TPageInputList : public QWidget
{
    Q_OBJECT
public:
    explicit TPageInputList(QWidget* parent = nullptr);

    int RowCount() const;
    int SelectedRow() const; // -1 when none
    void Clear();

    // Enabled state of the list commands from the selection and the row count.
    void ActionListUpdate();

    TInputFileList* GridInput = nullptr;
    QMenu* PopupMenuNextGrid = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionClear = nullptr;
    QAction* ActionPlay = nullptr;
    QAction* ActionMoveUp = nullptr;
    QAction* ActionMoveDown = nullptr;
};

// The wizard's Step2 is the conversion side's output page, bound to the program-wide settings.
class TPageOutput : public TOutputPage
{
    Q_OBJECT
public:
    explicit TPageOutput(QWidget* parent = nullptr);
};

// The progress list's columns.
enum TProgressColumn
{
    lcName = 0,
    lcDuration = 1,
    lcStatus = 2,   // "Width x Height" when joined
    lcProgress = 3, // "Aspect Ratio" when joined
    lcPath = 4,
};

class TPageProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TPageProgress(QWidget* parent = nullptr);

    QTreeWidget* ListViewConverting = nullptr;
    QGroupBox* GroupBoxStatus = nullptr;
    QLabel* LabelCurrentFileTitle = nullptr;
    QLabel* LabelCurrentFile = nullptr;
    QLabel* LabelEstimated = nullptr;
    QLabel* LabelElapsed = nullptr;
    QLabel* LabelTimeLeft = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* LabelProgress = nullptr;
    QCheckBox* CheckBoxPreview = nullptr;
    QGroupBox* GroupBoxPostProgress = nullptr;
    QCheckBox* CheckBoxPlayASound = nullptr;
    QCheckBox* CheckBoxShutdown = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int MinNameWidth = 120;
};

class TPageConversionSummary : public QWidget
{
    Q_OBJECT
public:
    explicit TPageConversionSummary(QWidget* parent = nullptr);

    QLabel* LabelFinishTitle1 = nullptr;
    QLabel* LabelFinishTotalFiles = nullptr;
    QLabel* LabelFinishSuccessed = nullptr;
    QLabel* LabelFinishFailed = nullptr;
    QLabel* LabelFinishTitle2 = nullptr;
    TLinkLabel* LabelOpenFolder = nullptr;
    QPlainTextEdit* MemoErrorLog = nullptr;
};
