#pragma once
// The "Failed to Add Files" dialog: lists the probe's message for every file that could not be
// added, and offers the edition's support page. Main thread only.

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class TFormFailedAddFile : public QDialog
{
    Q_OBJECT
public:
    explicit TFormFailedAddFile(QWidget* parent = nullptr);

    // One list row per text, in order.
    void SetFailedFiles(const std::vector<std::string>& texts);

    QLabel* ImageIcon = nullptr;
    QLabel* LabelInfo = nullptr;
    QTreeWidget* ListViewFiles = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonMoreInformation = nullptr;

private:
    QSize RowSize(const QString& text) const;
};
