#pragma once
// The mode page: download from YouTube or convert files. Main thread only.

#include <QWidget>

class QLabel;
class QRadioButton;

class TPageMode : public QWidget
{
    Q_OBJECT
public:
    explicit TPageMode(QWidget* parent = nullptr);

    // The two pictures from the resource folder; a missing picture leaves a captioned frame.
    void LoadPictures(const QString& resourceFolder);

    void ImageDownloadVideoClick();
    void ImageConvertVideoClick();

    QLabel* ImageDownloadVideo = nullptr;
    QLabel* ImageConvertVideo = nullptr;
    QRadioButton* RadioButtonDownloadVideo = nullptr;
    QRadioButton* RadioButtonConvertVideo = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
