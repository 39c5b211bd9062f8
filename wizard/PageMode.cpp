#include "PageMode.h"

#include "ScreenPictures.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
QLabel* NewPicture(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setCursor(Qt::PointingHandCursor);
    label->setMinimumSize(160, 120);
    return label;
}

void SetPicture(QLabel* label, const QString& file)
{
    const QPixmap picture = LoadScreenPicture(file, label->devicePixelRatioF());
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
    ImageDownloadVideo = NewPicture(this);
    ImageConvertVideo = NewPicture(this);
    RadioButtonDownloadVideo = new QRadioButton(QStringLiteral("Download video from YouTube"), this);
    RadioButtonConvertVideo =
        new QRadioButton(QStringLiteral("Convert audio/video (previously downloaded) from file"), this);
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

    ImageDownloadVideo->installEventFilter(this);
    ImageConvertVideo->installEventFilter(this);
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

bool TPageMode::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
    {
        if (watched == ImageDownloadVideo)
            ImageDownloadVideoClick();
        else if (watched == ImageConvertVideo)
            ImageConvertVideoClick();
    }
    return QWidget::eventFilter(watched, event);
}
