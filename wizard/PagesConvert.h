#pragma once
// The conversion pages of the wizard: input list (Step1), output settings (Step2), progress
// (Step3) and summary (Step4). Each page only builds its controls and the small behaviour the
// wizard needs from it; the conversion parts fill them. Main thread only.

#include "Editions.h"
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
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

class TPageInputList : public QWidget
{
    Q_OBJECT
public:
    // Grid columns: shown name, full path (hidden).
    enum TColumn { icName = 0, icFullPath = 1, icCount = 2 };

    explicit TPageInputList(QWidget* parent = nullptr);
    ~TPageInputList() override;

    int RowCount() const;
    int SelectedRow() const; // -1 when none
    void Clear();
    void AddFileRow(const QString& fullPath);

    // Enabled state of the list commands from the selection and the row count.
    void ActionListUpdate();

    QTableWidget* GridInput = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionClear = nullptr;
    QAction* ActionPlay = nullptr;
    QAction* ActionMoveUp = nullptr;
    QAction* ActionMoveDown = nullptr;

private:
    void ActionDeleteExecute();
    void ActionMoveExecute(int delta);
    void ActionPlayExecute();
    void SelectRow(int row);
};

class TPageOutput : public QWidget
{
    Q_OBJECT
public:
    explicit TPageOutput(QWidget* parent = nullptr);

    // Kept for the format and category buttons of this page.
    void SetFormatSwitches(const std::array<bool, FormatSwitchCount>& switches);
    const std::array<bool, FormatSwitchCount>& FormatSwitches() const { return m_formatSwitches; }

    void ShowOutputSettings(const TGlobalVars& vars);
    void StoreOutputSettings(TGlobalVars& vars) const;

    QLineEdit* EditOutputDir = nullptr;
    QPushButton* ButtonSelectDir = nullptr;
    QLabel* LabelConvertTo = nullptr;

private:
    void ButtonSelectDirClick();

    std::array<bool, FormatSwitchCount> m_formatSwitches{};
};

class TPageProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TPageProgress(QWidget* parent = nullptr);

    QTreeWidget* ListViewConverting = nullptr;
    QGroupBox* GroupBoxPostProgress = nullptr;
    QCheckBox* CheckBoxPlayASound = nullptr;
    QCheckBox* CheckBoxShutdown = nullptr;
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
