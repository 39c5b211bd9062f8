#pragma once
// GUI half of the shared helpers: message dialogs, the folder picker, the desktop "Open", and
// the nested busy cursor. Main thread only.

#include <QMessageBox>
#include <QStringList>
#include <string>

class QWidget;

enum class TDialogType
{
    Warning,
    Error,
    Information,
    Confirmation,
    Custom
};

// Standard message dialog titled `title`; the i-th push button gets the i-th non-empty caption.
// Returns the QMessageBox::StandardButton pressed.
int ShowMessageDialog(const QString& text, const QString& title, TDialogType type,
                      const QStringList& buttonCaptions, QMessageBox::StandardButtons buttons,
                      QWidget* parent = nullptr);

// Question box captioned with the application title (Yes/No, question icon); true on Yes.
bool ConfirmYesNo(QWidget* parent, const QString& text);
// Notice captioned with the application title (OK, information icon).
void ShowNotice(QWidget* parent, const QString& text);

// Opens a file, folder or web address with the desktop's default handler; failures are silent.
void ShellOpen(const std::string& target);

// Folder picker. `folder` is the initial selection and receives the choice (no trailing
// separator) when the user confirms; returns false and leaves `folder` unchanged on cancel.
bool BrowseForFolder(QWidget* owner, std::string& folder, const QString& title, const std::string& root = {});

// Nested busy cursor.
void BeginWait();
void EndWait();
int WaitDepth(); // for tests

inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
inline std::string FromQ(const QString& s) { return s.toStdString(); }
