#pragma once
// The link page of the download mode (Step5): the links to download, the download folder and
// the quality preference. Main thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TPageLinks : public QWidget
{
    Q_OBJECT
public:
    explicit TPageLinks(QWidget* parent = nullptr);

    QListWidget* ListViewInputURL = nullptr;
    QLineEdit* EditURLOutput = nullptr;
    QPushButton* ButtonURLSelect = nullptr;
    QCheckBox* CheckBoxYouTubeQuality = nullptr;
    QPushButton* ButtonYouTubeQualityConfig = nullptr;
    QLabel* LabelYouTubeQuality = nullptr;

private:
    void ButtonURLSelectClick();
};
