// The whole conversion wizard with the keyboard alone (offscreen, real transcode): every key goes
// to the control that has the focus, the program's open dialog and its questions included.

#include "CompletionActions.h"
#include "FFLoad.h"
#include "InputFileList.h"
#include "Log.h"
#include "Main.h"
#include "MediaFixtures.h"
#include "PageMode.h"
#include "PagesConvert.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "globals.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
constexpr int WaitMs = 60000; // a safety net against hangs, not a measurement

// Presses a key on whatever has the focus; fails when nothing has it.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no control has the focus";
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// Answers the next modal dialog with keys, from a timer inside its own event loop, once the
// dialog has the keyboard. A dialog the keys leave open is rejected, so the test fails, not hangs.
void AnswerNextDialogWithKeys(std::function<void()> keys)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, keys] {
        QWidget* dialog = QApplication::activeModalWidget();
        const QWidget* focus = QApplication::focusWidget();
        if (!dialog || !focus || focus->window() != dialog)
            return;
        timer->stop();
        timer->deleteLater();
        keys();
        QTest::qWait(200);
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()); open == dialog)
        {
            ADD_FAILURE() << "the keys left the dialog open";
            open->reject();
        }
    });
    timer->start(10);
}
} // namespace

TEST(KeyboardWalkTest, WholeConversionWithKeysOnly)
{
    ASSERT_TRUE(LoadLibraries("lib")) << LastLoadError();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString() + "/";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "config"));
    GlobalVars() = TGlobalVars{};
    std::ofstream(root + "lame.dll") << "[SYSTEM]\nName=Keys Edition\nDownload=1\nAVI=1\nMP4=1\nIPOD=1\nWAV=1\nMP3=1\n";
    SetApplicationTitle("Keys Edition");
    MediaFixtures::TMediaSpec clip;
    clip.Name = "keys.avi";
    const std::string input = MediaFixtures::Generate(clip);
    const std::string output = root + "out";

    TMainSetup setup;
    setup.EditionFile = root + "lame.dll";
    setup.ProgramFolder = root;
    TFormLog log;
    TFormMain form(&log, setup);
    form.CompletionActions().PlaySound = [](const std::string&) {};
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.AfterShowDone(); }));

    // Mode page: the arrow chooses converting, Enter goes on.
    EXPECT_EQ(QApplication::focusWidget(), form.TabSheetMode->RadioButtonDownloadVideo);
    Press(Qt::Key_Down);
    EXPECT_TRUE(form.TabSheetMode->RadioButtonConvertVideo->isChecked());
    Press(Qt::Key_Return);
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep1);

    // The open dialog: the path typed and confirmed; the keyboard comes back to the list.
    AnswerNextDialogWithKeys([input] {
        QWidget* dialog = QApplication::activeModalWidget();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(input));
        // The first Enter may only take the name completion's suggestion.
        for (int i = 0; i < 3 && dialog->isVisible(); ++i)
        {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::qWait(50);
        }
    });
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(form.TabSheetStep1->RowCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form.TabSheetStep1->GridInput; }));
    // Tab reaches Next, and Enter goes on from anywhere.
    for (int i = 0; i < 20 && QApplication::focusWidget() != form.ButtonNext; ++i)
        Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.ButtonNext);
    Press(Qt::Key_Return);
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep2);

    // Output page: the folder typed, then Tab to the class group and the arrows to Audio.
    TPageOutput& page = *form.TabSheetStep2;
    ASSERT_EQ(QApplication::focusWidget(), page.EditOutputDir);
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.EditOutputDir, QString::fromStdString(output));
    Press(Qt::Key_Tab); // Select...
    Press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    auto* category = qobject_cast<TImageButton*>(QApplication::focusWidget());
    ASSERT_NE(category, nullptr) << QApplication::focusWidget()->metaObject()->className();
    EXPECT_TRUE(category->isChecked());
    for (int i = 0; i < 3 && !page.ButtonToFormatAudio->isChecked(); ++i)
        Press(Qt::Key_Right);
    ASSERT_TRUE(page.ButtonToFormatAudio->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), page.ButtonToFormatAudio);
    // Into the formats: the arrow selects the neighbour, Space keeps it and the focus.
    Press(Qt::Key_Tab);
    auto* format = qobject_cast<TImageButton*>(QApplication::focusWidget());
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->isChecked());
    Press(Qt::Key_Right);
    auto* chosen = qobject_cast<TImageButton*>(QApplication::focusWidget());
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, format);
    EXPECT_TRUE(chosen->isChecked());
    Press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), chosen);
    EXPECT_TRUE(chosen->isChecked());
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.FrontPresetList(fcAudio));
    Press(Qt::Key_Return);
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsStep3);

    // Escape asks to cancel; Enter answers the default, No, and the job goes on.
    QMessageBox::StandardButton answered = QMessageBox::NoButton;
    AnswerNextDialogWithKeys([&answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [box, &answered](QAbstractButton* button) { answered = box->standardButton(button); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    Press(Qt::Key_Escape);
    EXPECT_EQ(answered, QMessageBox::No);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentPage() == TFormMain::tsStep4; }, WaitMs));
    EXPECT_EQ(form.TabSheetStep4->LabelFinishSuccessed->text(), QStringLiteral("1"));
    EXPECT_FALSE(std::filesystem::is_empty(output));

    // Summary: Enter finishes, Escape then Y quits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form.ButtonNext; }));
    Press(Qt::Key_Return);
    ASSERT_EQ(form.CurrentPage(), TFormMain::tsMode);
    AnswerNextDialogWithKeys([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::AltModifier); });
    Press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
}
