/*
 * Builds the mode page as one centred column: two clickable pictures, each above its radio button.
 * Clicking a picture, or activating it from the keyboard or a screen reader, checks the matching
 * radio button and moves focus to it. The pictures are set later by LoadPictures from the resource
 * folder; until then the labels are empty at their minimum size.
 */
#include "PageMode.h"

#include "PageWidgets.h"
#include "ScreenPictures.h"

#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
TClickLabel* NewPicture(const QString& name, QWidget* parent)
{
    // The label starts without text and acts as an accessible button. It takes the same name as
    // its radio button, so both read alike.
    auto* label = new TClickLabel(QAccessible::Button, {}, parent);
    label->setAccessibleName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setCursor(Qt::PointingHandCursor);
    label->setMinimumSize(160, 120);
    return label;
}

void SetPicture(QLabel* label, const QString& file)
{
    const QPixmap picture = LoadScreenPicture(file, label->devicePixelRatioF());
    // A missing picture leaves a styled frame, so the clickable area stays visible; a later
    // successful load removes the frame.
    if (picture.isNull())
    {
        label->setFrameShape(QFrame::StyledPanel);
        return;
    }
    label->setFrameShape(QFrame::NoFrame);
    label->setPixmap(picture);
}
} // namespace

TPageMode::TPageMode(QWidget* parent)
    : QWidget(parent)
{
    const QString download = QStringLiteral("Download video from YouTube");
    const QString convert = QStringLiteral("Convert audio/video (previously downloaded) from file");
    ImageDownloadVideo = NewPicture(download, this);
    ImageConvertVideo = NewPicture(convert, this);
    RadioButtonDownloadVideo = new QRadioButton(download, this);
    RadioButtonConvertVideo = new QRadioButton(convert, this);
    // Download is checked at start. The two radio buttons share a parent, so checking one unchecks
    // the other.
    RadioButtonDownloadVideo->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(6);
    layout->addWidget(ImageDownloadVideo, 0, Qt::AlignHCenter);
    layout->addWidget(RadioButtonDownloadVideo, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    layout->addWidget(ImageConvertVideo, 0, Qt::AlignHCenter);
    layout->addWidget(RadioButtonConvertVideo, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(ImageDownloadVideo, &TClickLabel::Clicked, this, &TPageMode::ImageDownloadVideoClick);
    connect(ImageConvertVideo, &TClickLabel::Clicked, this, &TPageMode::ImageConvertVideoClick);
}

void TPageMode::LoadPictures(const QString& resourceFolder)
{
    SetPicture(ImageDownloadVideo, resourceFolder + u"downloadyoutube.png");
    SetPicture(ImageConvertVideo, resourceFolder + u"youtubeconvert.png");
}

void TPageMode::ImageDownloadVideoClick()
{
    RadioButtonDownloadVideo->setChecked(true);
    RadioButtonDownloadVideo->setFocus();
}

void TPageMode::ImageConvertVideoClick()
{
    RadioButtonConvertVideo->setChecked(true);
    RadioButtonConvertVideo->setFocus();
}
