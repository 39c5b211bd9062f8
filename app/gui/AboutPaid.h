#pragma once
// The short About box of the editions with plain tools wording.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TFormAboutPaid : public QDialog
{
    Q_OBJECT
public:
    // Reads the edition file `editionFile` (empty: the one beside the executable).
    explicit TFormAboutPaid(QWidget* parent = nullptr, const std::string& editionFile = {});

    QLabel* ImageIcon = nullptr;
    QLabel* LabelAppName = nullptr;
    QLabel* LabelWeb = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelWarning = nullptr;
    QPushButton* ButtonOK = nullptr;
};
