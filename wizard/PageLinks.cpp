/*
 * Builds the link page from three stacked groups: the link list with its buttons, the download
 * folder row, and the quality group. The quality group's controls are also kept as the page's own
 * fields. The list buttons carry no logic of their own and follow the list's actions. EnterPage
 * fills the folder from the global setting and refreshes the quality group, and the Select button
 * writes a chosen folder back to both the edit and the global.
 */
#include "PageLinks.h"

#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "YouTubeHQ.h"
#include "globals.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// The button copies the action's text once but follows its enabled state on every change, and a
// click triggers the action.
QPushButton* NewActionButton(QAction* action, QWidget* parent)
{
    auto* button = new QPushButton(action->text(), parent);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}
} // namespace

TPageLinks::TPageLinks(QWidget* parent)
    : QWidget(parent)
{
    QWidget* groupURLs = CreateLinksGroup();
    QWidget* groupSetup = CreateSetupGroup();
    GroupQuality = new TQualityGroup(this);
    CheckBoxYouTubeQuality = GroupQuality->CheckBoxYouTubeQuality;
    ButtonYouTubeQualityConfig = GroupQuality->ButtonYouTubeQualityConfig;
    LabelYouTubeQuality = GroupQuality->LabelYouTubeQuality;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // Stretch 1 gives the link group all the spare height.
    layout->addWidget(groupURLs, 1);
    layout->addWidget(groupSetup);
    layout->addWidget(GroupQuality);
}

QWidget* TPageLinks::CreateLinksGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" Input URLs "), this);
    ListViewInputURL = new TLinkList(group);
    // The group title is trimmed of its padding spaces before it is used as the list's accessible
    // name.
    ListViewInputURL->setAccessibleName(group->title().trimmed());
    ButtonURLPaste = NewActionButton(ListViewInputURL->ActionURLPaste, group);
    ButtonURLRemove = NewActionButton(ListViewInputURL->ActionURLRemove, group);
    ButtonURLEmpty = NewActionButton(ListViewInputURL->ActionURLEmpty, group);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ButtonURLPaste);
    buttons->addWidget(ButtonURLRemove);
    buttons->addWidget(ButtonURLEmpty);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(ListViewInputURL, 1);
    layout->addLayout(buttons);
    return group;
}

QWidget* TPageLinks::CreateSetupGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" Setup "), this);
    EditURLOutput = new QLineEdit(group);
    ButtonURLSelect = new QPushButton(QStringLiteral("Select..."), group);
    connect(ButtonURLSelect, &QPushButton::clicked, this, &TPageLinks::ButtonURLSelectClick);
    auto* layout = new QGridLayout(group);
    auto* caption = new QLabel(QStringLiteral("Output directory:"), group);
    caption->setBuddy(EditURLOutput);
    layout->addWidget(caption, 0, 0, 1, 2);
    layout->addWidget(EditURLOutput, 1, 0);
    layout->addWidget(ButtonURLSelect, 1, 1);
    return group;
}

void TPageLinks::EnterPage()
{
    EditURLOutput->setText(ToQ(GlobalVars().OutputURLDir));
    GroupQuality->EnterPage();
}

void TPageLinks::ActionListURLUpdate(bool clipboardHasNoText)
{
    ListViewInputURL->ActionListURLUpdate(clipboardHasNoText);
}

void TPageLinks::ButtonURLSelectClick()
{
    std::string folder = GlobalVars().OutputURLDir;
    // A cancelled dialog leaves both the edit and the stored folder unchanged.
    if (!BrowseForFolder(window(), folder, QStringLiteral("Please select a folder")))
        return;
    // The trailing separator is added before storing. The global is read back from the edit, so
    // both hold the same text.
    EditURLOutput->setText(ToQ(IncludeBackslash(folder)));
    GlobalVars().OutputURLDir = FromQ(EditURLOutput->text());
}
