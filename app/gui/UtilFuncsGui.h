#pragma once
// GUI half of the shared helpers: message dialogs, the folder picker, the desktop "Open", and
// the nested busy cursor. Main thread only.

#include <QMessageBox>
#include <QStringList>
#include <functional>
#include <string>

class QLabel;
class QWidget;

enum class TDialogType
{
    Warning,
    Error,
    Information,
    Confirmation,
    Custom
};

// Standard message dialog titled `title`, plain text. The i-th push button, counted in ascending
// StandardButton order (Ok, Save, ..., Yes, No, ..., Cancel), gets the i-th caption; an empty
// caption keeps the standard one. Enter presses `defaultButton` (none: the box's own choice).
// Returns the QMessageBox::StandardButton pressed.
int ShowMessageDialog(const QString& text, const QString& title, TDialogType type,
                      const QStringList& buttonCaptions, QMessageBox::StandardButtons buttons,
                      QWidget* parent = nullptr, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Question box captioned with the application title (Yes/No, question icon); true on Yes.
bool ConfirmYesNo(QWidget* parent, const QString& text,
                  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Notice captioned with the application title (OK, information icon).
void ShowNotice(QWidget* parent, const QString& text);

// Opens a file, folder or web address with the desktop's default handler; failures are silent.
void ShellOpen(const std::string& target);

// Folder picker. `folder` is the initial selection and receives the choice (no trailing
// separator) when the user confirms; returns false and leaves `folder` unchanged on cancel.
bool BrowseForFolder(QWidget* owner, std::string& folder, const QString& title, const std::string& root = {});

// A label for a web address: when the address is too wide it is shown shortened in the middle,
// with the whole address as tooltip; text() is always the whole address.
QLabel* NewAddressLabel(const QString& address, QWidget* parent);
// Shows the label as a web link (link colour, underlined, hand cursor); a left click calls `onClick`.
void MakeLinkLabel(QLabel* label, std::function<void()> onClick);

// Nested busy cursor.
void BeginWait();
void EndWait();
int WaitDepth(); // for tests

inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
inline std::string FromQ(const QString& s) { return s.toStdString(); }
