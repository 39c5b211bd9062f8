#include "PageLinks.h"

#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TPageLinks::TPageLinks(QWidget* parent)
    : QWidget(parent)
{
    auto* groupURLs = new QGroupBox(QStringLiteral(" Input URLs "), this);
    ListViewInputURL = new QListWidget(groupURLs);
    ListViewInputURL->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* urlLayout = new QVBoxLayout(groupURLs);
    urlLayout->addWidget(ListViewInputURL);

    auto* groupSetup = new QGroupBox(QStringLiteral(" Setup "), this);
    EditURLOutput = new QLineEdit(groupSetup);
    ButtonURLSelect = new QPushButton(QStringLiteral("Select..."), groupSetup);
    connect(ButtonURLSelect, &QPushButton::clicked, this, &TPageLinks::ButtonURLSelectClick);
    auto* setupLayout = new QGridLayout(groupSetup);
    setupLayout->addWidget(new QLabel(QStringLiteral("Output directory:"), groupSetup), 0, 0, 1, 2);
    setupLayout->addWidget(EditURLOutput, 1, 0);
    setupLayout->addWidget(ButtonURLSelect, 1, 1);

    auto* groupQuality = new QGroupBox(QStringLiteral(" Quality "), this);
    CheckBoxYouTubeQuality = new QCheckBox(QStringLiteral("Prefer YouTube high quality"), groupQuality);
    ButtonYouTubeQualityConfig = new QPushButton(QStringLiteral("Config..."), groupQuality);
    LabelYouTubeQuality = new QLabel(groupQuality);
    LabelYouTubeQuality->setWordWrap(true);
    connect(CheckBoxYouTubeQuality, &QCheckBox::toggled, ButtonYouTubeQualityConfig, &QPushButton::setEnabled);
    auto* qualityLayout = new QGridLayout(groupQuality);
    qualityLayout->addWidget(CheckBoxYouTubeQuality, 0, 0);
    qualityLayout->addWidget(ButtonYouTubeQualityConfig, 0, 1);
    qualityLayout->addWidget(LabelYouTubeQuality, 1, 0, 1, 2);
    qualityLayout->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(groupURLs, 1);
    layout->addWidget(groupSetup);
    layout->addWidget(groupQuality);
}

void TPageLinks::ButtonURLSelectClick()
{
    std::string folder = GlobalVars().OutputURLDir;
    if (!BrowseForFolder(window(), folder, QStringLiteral("Please select a folder")))
        return;
    EditURLOutput->setText(ToQ(IncludeBackslash(folder)));
    GlobalVars().OutputURLDir = FromQ(EditURLOutput->text());
}
