#pragma once
// The quality preference of the download mode: the dialog that orders the eight high-quality
// encodings, and the link page's " Quality " group that switches the preference on and opens the
// dialog. Both work on the program-wide settings record. Main thread only.

#include "Quality.h"

#include <QDialog>
#include <QGroupBox>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class TFormYouTubeHQ : public QDialog
{
    Q_OBJECT
public:
    // `stored` is the order kept in the settings: Default and Best Available write it at once.
    explicit TFormYouTubeHQ(TQualityOrder& stored, QWidget* parent = nullptr);

    // One row per position of the stored order, first position on top.
    void FillList();
    // The order the rows show now, top row first.
    TQualityOrder ReadList() const;

    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonDefaultClick();
    void ButtonBestAvailableClick();

    QTreeWidget* ListViewYouTubeHQ = nullptr;
    QPushButton* ButtonUp = nullptr;
    QPushButton* ButtonDown = nullptr;
    QPushButton* ButtonBestAvailable = nullptr;
    QPushButton* ButtonDefault = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    void CreateList();
    void CreateButtons();
    void MoveSelectedRow(int step);
    void StoreAndFill(const TQualityOrder& order);

    TQualityOrder& m_stored;
};

class TQualityGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TQualityGroup(QWidget* parent = nullptr);

    // The check box from the stored flag, the button and the summary to match.
    void EnterPage();
    void CheckBoxYouTubeQualityClick();
    // Shows the ordering dialog centred over the main window; OK stores the order.
    void ButtonYouTubeQualityConfigClick();

    QCheckBox* CheckBoxYouTubeQuality = nullptr;
    QPushButton* ButtonYouTubeQualityConfig = nullptr;
    QLabel* LabelYouTubeQuality = nullptr;
};
