#pragma once
// The link page of the download mode (Step5): the links to download, the download folder and
// the quality preference. Main thread only.

#include "LinkList.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQualityGroup;

class TPageLinks : public QWidget
{
    Q_OBJECT
public:
    explicit TPageLinks(QWidget* parent = nullptr);

    // The stored download folder and quality preference.
    void EnterPage();
    void ActionListURLUpdate(bool clipboardHasNoText);

    TLinkList* ListViewInputURL = nullptr;
    QPushButton* ButtonURLPaste = nullptr;
    QPushButton* ButtonURLRemove = nullptr;
    QPushButton* ButtonURLEmpty = nullptr;
    QLineEdit* EditURLOutput = nullptr;
    QPushButton* ButtonURLSelect = nullptr;
    TQualityGroup* GroupQuality = nullptr;
    QCheckBox* CheckBoxYouTubeQuality = nullptr;
    QPushButton* ButtonYouTubeQualityConfig = nullptr;
    QLabel* LabelYouTubeQuality = nullptr;

private:
    QWidget* CreateLinksGroup();
    QWidget* CreateSetupGroup();
    void ButtonURLSelectClick();
};
