#pragma once
// The short About box of the editions with plain tools wording.

#include <QDialog>

class QLabel;
class QPushButton;

class TFormAboutPaid : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAboutPaid(QWidget* parent = nullptr);

    QLabel* ImageIcon = nullptr;
    QLabel* LabelAppName = nullptr;
    QLabel* LabelWeb = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelWarning = nullptr;
    QPushButton* ButtonOK = nullptr;
};
