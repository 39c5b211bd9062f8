#include "AboutPaid.h"

#include "Editions.h"
#include "FormPictures.h"
#include "HelpLinkFuncs.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

constexpr int BoxWidth = 420;
constexpr int IconSize = 48;

// Falls back to the application's window icon when no edition row matches the title or EditionIcon
// finds no file for its IconName.
QIcon ApplicationIcon()
{
    const TEditionRow* row = FindEdition(ApplicationTitle());
    QIcon icon = row ? EditionIcon(QString::fromUtf8(row->IconName)) : QIcon();
    return icon.isNull() ? QApplication::windowIcon() : icon;
}

QString WarningText()
{
    return QStringLiteral(
        "Warning: this program is protected by copyright law and international treaties. Copying, "
        "distributing or selling it, in whole or in part, without the publisher's permission is not "
        "allowed and may lead to civil and criminal liability.");
}

} // namespace

TFormAboutPaid::TFormAboutPaid(QWidget* parent, const std::string& editionFile)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    const std::string title = ApplicationTitle();
    // An empty editionFile means the file at EditionFilePath().
    const TEditionLayout layout = ReadEditionLayout(editionFile.empty() ? EditionFilePath() : editionFile);
    setWindowTitle(QStringLiteral("About %1").arg(ToQ(title)));

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without auto-fill the white Window colour of the palette would not be painted behind the
    // widgets.
    setAutoFillBackground(true);

    ImageIcon = new QLabel(this);
    ImageIcon->setFixedSize(IconSize, IconSize);
    ImageIcon->setPixmap(ApplicationIcon().pixmap(IconSize, IconSize));

    LabelAppName = new QLabel(ToQ(title), this);
    QFont nameFont = LabelAppName->font();
    nameFont.setBold(true);
    nameFont.setPointSize(nameFont.pointSize() + 3);
    LabelAppName->setFont(nameFont);

    LabelWeb = NewAddressLabel(ToQ(LinkAddress(TLinkKind::HomePage, title)), this);
    // The click handler reads ApplicationTitle() again when clicked rather than capturing `title`.
    MakeLinkLabel(LabelWeb, [] { ShellOpen(LinkAddress(TLinkKind::HomePage, ApplicationTitle())); });

    LabelVersion = new QLabel(QStringLiteral("Version %1").arg(ToQ(layout.Version)), this);

    LabelWarning = new QLabel(WarningText(), this);
    // Wrapping gives the label a height-for-width, which the fixed height below relies on.
    LabelWarning->setWordWrap(true);
    QPalette grey = LabelWarning->palette();
    grey.setColor(QPalette::WindowText, QColor(96, 96, 96));
    LabelWarning->setPalette(grey);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setDefault(true);
    ButtonOK->setFixedSize(75, 25);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(LabelAppName);
    texts->addWidget(LabelVersion);
    texts->addWidget(LabelWeb);

    auto* head = new QHBoxLayout;
    head->setSpacing(16);
    head->addWidget(ImageIcon, 0, Qt::AlignTop);
    head->addLayout(texts, 1);

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(20, 20, 20, 14);
    layoutBox->addLayout(head);
    layoutBox->addSpacing(16);
    layoutBox->addWidget(LabelWarning);
    layoutBox->addSpacing(8);
    layoutBox->addWidget(ButtonOK, 0, Qt::AlignRight);

    setFixedWidth(BoxWidth);
    // totalHeightForWidth lays out the wrapped warning at BoxWidth, so the box is exactly tall
    // enough; with both sizes fixed the user cannot resize it.
    setFixedHeight(layoutBox->totalHeightForWidth(BoxWidth));
}
