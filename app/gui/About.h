#pragma once
// The About box with its "About" and "Update" pages.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QTabWidget;

class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    // Reads the edition file `editionFile` (empty: the one beside the executable).
    explicit TFormAbout(QWidget* parent = nullptr, const std::string& editionFile = {});

    // Controls the tests and the layout read.
    QLabel* LabelVersion = nullptr;
    QLabel* LabalTitle = nullptr;
    QLabel* LabelCopyright = nullptr;
    QLabel* LabelWeb = nullptr;
    QLabel* LabelSupportEmail = nullptr;
    QLabel* ImageLeft = nullptr;
    QTabWidget* PageControl = nullptr;
    QPushButton* ButtonUpdates = nullptr;
    QPushButton* ButtonOK = nullptr;

private:
    void WidenForTexts();
};
