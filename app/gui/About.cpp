#include "About.h"

#include "Editions.h"
#include "HelpLinkFuncs.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int ClientWidth = 535;
constexpr int ClientHeight = 298;
// The picture fills the left 150 pixels over the whole client height, and the pages begin 10
// pixels to its right.
constexpr QRect PictureRect{0, 0, 150, ClientHeight};
constexpr QRect PageRect{160, 10, 365, 240};
constexpr QSize ButtonSize{75, 25};
constexpr int ButtonTop = 261;
constexpr int Skin3PageLeft = 10;
constexpr int Skin3RightMargin = 15;

QLabel* HeadingLabel(const QString& text, QWidget* parent, int pointSizeDelta = 0)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // The delta adds to the label's default point size; the title uses +2.
    font.setPointSize(font.pointSize() + pointSizeDelta);
    label->setFont(font);
    return label;
}

QWidget* CreateAboutPage(TFormAbout* form)
{
    auto* page = new QWidget(form->PageControl);
    // The labels start empty and get their texts in the constructor, once the edition has been
    // read.
    form->LabalTitle = HeadingLabel(QString(), page, 2);
    form->LabelCopyright = new QLabel(page);
    form->LabelWeb = NewAddressLabel(QString(), page);
    form->LabelSupportEmail = NewAddressLabel(QString(), page);

    auto* links = new QGridLayout;
    links->setHorizontalSpacing(12);
    links->addWidget(new QLabel(QStringLiteral("Web site:"), page), 0, 0);
    links->addWidget(form->LabelWeb, 0, 1);
    links->addWidget(new QLabel(QStringLiteral("Support:"), page), 1, 0);
    links->addWidget(form->LabelSupportEmail, 1, 1);
    links->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(form->LabalTitle);
    layout->addSpacing(6);
    layout->addWidget(form->LabelCopyright);
    layout->addStretch(1);
    layout->addLayout(links);
    layout->addStretch(1);
    return page;
}

QWidget* CreateUpdatePage(TFormAbout* form)
{
    auto* page = new QWidget(form->PageControl);
    QString hint = QStringLiteral("To ensure you're using the latest version, click on the \r\nUpdates button below.");
    // The hint's carriage return and newline are turned into a single newline before the label
    // gets the text.
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    auto* group = new QGroupBox(page);
    form->LabelVersion = new QLabel(group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(form->LabelVersion);

    form->ButtonUpdates = new QPushButton(QStringLiteral("&Updates..."), page);
    // The updates button is 10 pixels wider than the standard button size.
    form->ButtonUpdates->setFixedSize(ButtonSize.width() + 10, ButtonSize.height());

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(HeadingLabel(QStringLiteral("Check for update"), page));
    layout->addWidget(new QLabel(hint, page));
    layout->addSpacing(8);
    layout->addWidget(HeadingLabel(QStringLiteral("Product information"), page));
    layout->addWidget(group);
    layout->addStretch(1);
    // Left alignment keeps the button at its fixed size at the bottom of the page.
    layout->addWidget(form->ButtonUpdates, 0, Qt::AlignLeft);
    return page;
}

} // namespace

// The edition's addresses and title are shown whole: the box grows to the right where they need
// more room than the page has.
void TFormAbout::WidenForTexts()
{
    // The page as it will be laid out, to learn the room the address labels get.
    const int paneFrame = 2 * PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PageControl);
    QWidget* page = LabelWeb->parentWidget();
    // The labels' page is given the tab control's width less both pane frames, and its layout is
    // activated. This gives each label the width it will have when shown.
    page->resize(PageControl->width() - paneFrame, page->height());
    page->layout()->activate();
    int extra = 0;
    for (const QLabel* label : {LabelWeb, LabelSupportEmail, LabalTitle})
        extra = std::max(extra, label->sizeHint().width() - label->width());
    // When every text fits, the box keeps its size.
    if (extra <= 0)
        return;
    extra += paneFrame;
    PageControl->resize(PageControl->width() + extra, PageControl->height());
    // With the picture hidden (skin 3), OK is right-aligned under the pages and moves by the whole
    // extra. Otherwise it is centred under them and moves by half.
    ButtonOK->move(ButtonOK->x() + (ImageLeft->isHidden() ? extra : extra / 2), ButtonOK->y());
    // The dialog grows by the same amount to the right; its height stays as it was.
    setFixedSize(width() + extra, height());
}

TFormAbout::TFormAbout(QWidget* parent, const std::string& editionFile)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About "));
    // This size is changed later by the skin 3 layout and by WidenForTexts.
    setFixedSize(ClientWidth, ClientHeight);

    ImageLeft = new QLabel(this);
    ImageLeft->setGeometry(PictureRect);
    ImageLeft->setAlignment(Qt::AlignCenter);

    PageControl = new QTabWidget(this);
    PageControl->setGeometry(PageRect);
    PageControl->addTab(CreateAboutPage(this), QStringLiteral("About"));
    PageControl->addTab(CreateUpdatePage(this), QStringLiteral("Update"));

    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOK->setDefault(true);
    // Centres OK under the page area: 160 + (365 - 75) / 2 puts it at x 305.
    ButtonOK->setGeometry(PageRect.left() + (PageRect.width() - ButtonSize.width()) / 2, ButtonTop,
                          ButtonSize.width(), ButtonSize.height());
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    // An empty editionFile reads the program's own edition file.
    const TEditionLayout layout = ReadEditionLayout(editionFile.empty() ? EditionFilePath() : editionFile);
    const std::string title = ApplicationTitle();
    // The version is set here first, because the title line below reads it back from this label.
    LabelVersion->setText(ToQ(layout.Version));

    if (layout.Skin == 3) {
        ImageLeft->hide();
        PageControl->move(Skin3PageLeft, PageRect.top());
        // For skin 3 the pages start at x 10, OK sits at 10 + 365 - 75 = 300, and the box is 10 +
        // 365 + 15 = 390 wide.
        ButtonOK->move(Skin3PageLeft + PageRect.width() - ButtonSize.width(), ButtonTop);
        setFixedSize(Skin3PageLeft + PageRect.width() + Skin3RightMargin, ClientHeight);
    } else {
        const QPixmap picture(ToQ(ResourceFolder(layout.Res) + "leftlogo.png"));
        // Without the picture file the label stays empty but is still made clickable below.
        if (!picture.isNull())
            ImageLeft->setPixmap(picture.scaled(PictureRect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        MakeLinkLabel(ImageLeft, [] { ShellOpen(LinkAddress(TLinkKind::Updates, ApplicationTitle())); });
    }

    LabelWeb->setText(ToQ(LinkAddress(TLinkKind::HomePage, title)));
    LabelWeb->setToolTip(LabelWeb->text());
    LabelSupportEmail->setText(ToQ(LinkAddress(TLinkKind::Support, title)));
    LabelSupportEmail->setToolTip(LabelSupportEmail->text());
    // The web label opens its own displayed text, while the support label and the picture build
    // their address again from the current application title.
    MakeLinkLabel(LabelWeb, [this] { ShellOpen(FromQ(LabelWeb->text())); });
    MakeLinkLabel(LabelSupportEmail, [] { ShellOpen(LinkAddress(TLinkKind::Support, ApplicationTitle())); });

    LabalTitle->setText(QStringLiteral("%1 %2").arg(ToQ(title), LabelVersion->text()));
    LabelCopyright->setText(QStringLiteral("Copyright \u00A9 %1. All rights reserved.").arg(ToQ(layout.Copyright)));
    LabelCopyright->setVisible(!layout.Copyright.empty());
    // This must come after every text is set, since it measures their size hints.
    WidenForTexts();

    // The updates button opens the same address as clicking the picture.
    connect(ButtonUpdates, &QPushButton::clicked, this,
            [] { ShellOpen(LinkAddress(TLinkKind::Updates, ApplicationTitle())); });
}
