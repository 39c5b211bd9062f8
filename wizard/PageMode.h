#pragma once
// The mode page: download from YouTube or convert files. Main thread only.

#include <QWidget>

class QRadioButton;
class TClickLabel;

class TPageMode : public QWidget
{
    Q_OBJECT
public:
    explicit TPageMode(QWidget* parent = nullptr);

    // The two pictures from the resource folder; a missing picture leaves a captioned frame.
    void LoadPictures(const QString& resourceFolder);

    void ImageDownloadVideoClick();
    void ImageConvertVideoClick();

    // Buttons for the keyboard and screen readers, named like their radio buttons.
    TClickLabel* ImageDownloadVideo = nullptr;
    TClickLabel* ImageConvertVideo = nullptr;
    QRadioButton* RadioButtonDownloadVideo = nullptr;
    QRadioButton* RadioButtonConvertVideo = nullptr;
};
