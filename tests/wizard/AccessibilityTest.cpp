// What screen readers and keyboard users get from the main window (offscreen): every visible
// control of every page named, in its role and in the Tab order; the Help menu in the tree while
// it is open; a focus frame that contrasts on every focusable control.

#include "InputFileList.h"
#include "Log.h"
#include "Main.h"
#include "PageLinks.h"
#include "PagesConvert.h"
#include "PagesDownload.h"
#include "PageWidgets.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "globals.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// Header views are rejected first because qobject_cast would otherwise match them as item views
// and report them as separate controls.
bool IsControl(const QWidget* widget)
{
    if (qobject_cast<const QHeaderView*>(widget))
        return false; // part of its view's table
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
           qobject_cast<const TClickLabel*>(widget) ||
           // Anything that shows a hand cursor promises a click.
           (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor);
}

// A button counts as part of a radio-like set when Qt makes it auto-exclusive or its button group
// allows only one checked member.
bool Exclusive(const QAbstractButton* button)
{
    return button->autoExclusive() || (button->group() && button->group()->exclusive());
}

// The checks run from most to least specific because QRadioButton and QCheckBox are also
// QAbstractButton and would otherwise land in the generic button branch. A checkable plain button
// may read as a radio button or a check box, depending on Exclusive. A plain button may be a
// Button or a ButtonMenu. Anything left over, such as TClickLabel or a widget with a hand cursor,
// must read as Button or Link.
QList<QAccessible::Role> ExpectedRoles(const QWidget* widget)
{
    if (qobject_cast<const QRadioButton*>(widget))
        return {QAccessible::RadioButton};
    if (qobject_cast<const QCheckBox*>(widget))
        return {QAccessible::CheckBox};
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
    {
        if (button->isCheckable())
            return {Exclusive(button) ? QAccessible::RadioButton : QAccessible::CheckBox};
        return {QAccessible::Button, QAccessible::ButtonMenu};
    }
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return {QAccessible::EditableText};
    if (qobject_cast<const QComboBox*>(widget))
        return {QAccessible::ComboBox};
    if (qobject_cast<const QTreeView*>(widget))
        return {QAccessible::Tree};
    if (qobject_cast<const QTableView*>(widget))
        return {QAccessible::Table};
    if (qobject_cast<const QListView*>(widget))
        return {QAccessible::List};
    if (qobject_cast<const QProgressBar*>(widget))
        return {QAccessible::ProgressBar};
    return {QAccessible::Button, QAccessible::Link};
}

// What a screen reader announces: the label that labels the control (the only name a combo box
// has on this platform), else the control's own name.
QString SpokenName(QAccessibleInterface* access)
{
    // relations returns (interface, relation) pairs; when several labels exist, the first one's
    // name is used.
    const auto labels = access->relations(QAccessible::Label);
    return labels.isEmpty() ? access->text(QAccessible::Name) : labels.first().first->text(QAccessible::Name);
}

// Gives the tag used in failure messages, e.g. "QPushButton ButtonClose", or only the class name
// when objectName is empty.
QString Describe(const QWidget* widget)
{
    const QString name = widget->objectName();
    return QString::fromUtf8(widget->metaObject()->className()) + (name.isEmpty() ? QString() : u' ' + name);
}

// findChildren searches recursively; isVisibleTo(window) drops widgets on hidden stacked pages
// even when the window itself is shown.
QList<QWidget*> VisibleControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisibleTo(window) && IsControl(widget))
            controls << widget;
    return controls;
}

// Every reason a screen reader or a keyboard user would miss this control.
QStringList Problems(QWidget* widget)
{
    // With no interface nothing else can be queried, so this single problem is the whole result.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    if (!access)
        return {QStringLiteral("no accessible interface")};
    QStringList problems;
    const QString name = SpokenName(access);
    // A name made only of whitespace counts as missing.
    if (name.trimmed().isEmpty())
        problems << QStringLiteral("no name");
    else if (name == access->text(QAccessible::Value) && !qobject_cast<const QAbstractItemView*>(widget))
        problems << QStringLiteral("named by its value"); // a view's value is its name

    // The role is printed as its number in QAccessible::Role.
    if (!ExpectedRoles(widget).contains(access->role()))
        problems << QStringLiteral("role %1").arg(access->role());
    // Of a group of radio-like buttons Tab stops at the checked one; the arrows reach the others.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const bool arrowReached = button && Exclusive(button) && !button->isChecked();
    // Disabled widgets, progress bars and the unchecked members of exclusive groups are exempt
    // from the Tab check.
    if (widget->isEnabled() && !arrowReached && !qobject_cast<QProgressBar*>(widget) &&
        !(widget->focusPolicy() & Qt::TabFocus))
        problems << QStringLiteral("not in the Tab order");
    // FillPages adds a row to the views so that this first-cell check is not skipped on an empty
    // table.
    if (QAccessibleTableInterface* table = access->tableInterface(); table && table->rowCount() > 0)
    {
        QAccessibleInterface* cell = table->cellAt(0, 0);
        if (!cell || cell->text(QAccessible::Name).trimmed().isEmpty())
            problems << QStringLiteral("first row without a name");
    }
    return problems;
}

// WCAG relative luminance and contrast ratio.
double Luminance(QColor color)
{
    // Each 0..1 channel is linearised first, so pure white gives a luminance of 1.0 and black
    // gives 0.0.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Ranges from 1 for identical colours to 21 for black against white: (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class AccessibilityTest : public ::testing::Test
{
protected:
    // Each test gets a fresh config folder through XDG_CONFIG_HOME and reset globals, so settings
    // from an earlier test cannot change the pages.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const std::string root = m_dir.path().toStdString() + "/";
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "config"));
        GlobalVars() = TGlobalVars{};
        // Writes the edition file passed as setup.EditionFile, with Download and each format key
        // set to 1.
        std::ofstream(root + "lame.dll") << "[SYSTEM]\nName=Access Edition\nVersion=1.0\nDownload=1\nAVI=1\nMP4=1\nIPOD=1\nWAV=1\nMP3=1\n";
        SetApplicationTitle("Access Edition");
        TMainSetup setup;
        setup.EditionFile = root + "lame.dll";
        setup.ProgramFolder = root;
        m_log = std::make_unique<TFormLog>();
        m_form = std::make_unique<TFormMain>(m_log.get(), setup);
        // The start callbacks are no-ops, so a control that gets activated during a check cannot
        // start a conversion or a download.
        m_form->OnStartConversion = [] {};
        m_form->OnStartDownload = [] {};
        m_form->show();
        m_form->activateWindow();
        // The Alt shortcut and the focus test need an active window; the focus test dereferences
        // QApplication::focusWidget, which must not be null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        FillPages();
    }

    void TearDown() override
    {
        // The form is destroyed before the log because it was built with a pointer to it.
        m_form.reset();
        m_log.reset();
    }

    // One row in every list, the error log shown: what a user meets on the pages.
    void FillPages()
    {
        TInputFileModel::TRow row;
        row.Cells[icFileMinName] = QStringLiteral("/media/clip.avi");
        row.Cells[icFileFullName] = QStringLiteral("/media/clip.avi");
        m_form->TabSheetStep1->GridInput->Model()->AppendRow(row);
        new QTreeWidgetItem(m_form->TabSheetStep3->ListViewConverting, {QStringLiteral("clip.avi")});
        m_form->TabSheetStep4->MemoErrorLog->setPlainText(QStringLiteral("clip.avi: failed"));
        m_form->TabSheetStep5->ListViewInputURL->addItem(QStringLiteral("https://www.youtube.com/watch?v=abc"));
        new QTreeWidgetItem(m_form->TabSheetStep6->ListViewURLDownload, {QStringLiteral("abc")});
    }

    void ShowPage(int page)
    {
        m_form->PageControlMain->setCurrentIndex(page);
        // On step 2, ShowOutputSettings is also called so that its output settings controls are
        // among those checked.
        if (page == TFormMain::tsStep2)
            m_form->ShowOutputSettings();
        // Processing events lets the page switch and its layout settle before visibility and
        // accessibility are read.
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TFormLog> m_log;
    std::unique_ptr<TFormMain> m_form;
};
} // namespace

TEST_F(AccessibilityTest, EveryVisibleControlOfEveryPageIsNamedInItsRoleAndReachedByTab)
{
    QStringList problems;
    // The loop covers tsMode through tsStep7 inclusive. It collects every problem instead of
    // failing per control, so one failure lists all of them, one per line.
    for (int page = TFormMain::tsMode; page <= TFormMain::tsStep7; ++page)
    {
        ShowPage(page);
        for (QWidget* control : VisibleControls(m_form.get()))
            for (const QString& problem : Problems(control))
                problems << QStringLiteral("page %1, %2: %3").arg(page).arg(Describe(control), problem);
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(AccessibilityTest, ControlsAreNamedByTheirCaptions)
{
    ShowPage(TFormMain::tsStep2);
    // Each row pairs a control with the exact text a screen reader must speak, trailing colon
    // included; a combo box gets its name only from its label.
    const std::pair<QWidget*, const char*> rows[] = {
        {m_form->ButtonMin, "Minimize"},
        {m_form->ButtonClose, "Close"},
        {m_form->TabSheetStep2->EditOutputDir, "Output directory:"},
        {m_form->TabSheetStep2->FrontPresetList(fcVideo), "Presets:"},
        {m_form->TabSheetStep3->ProgressBar, "Overall Progress:"},
        {m_form->TabSheetStep5->ListViewInputURL, "Input URLs"},
        {m_form->TabSheetStep5->EditURLOutput, "Output directory:"},
        {m_form->TabSheetStep6->ProgressBarDownload, "Progress:"},
    };
    for (const auto& [widget, name] : rows)
        EXPECT_EQ(SpokenName(QAccessible::queryAccessibleInterface(widget)), QString::fromUtf8(name))
            << Describe(widget).toStdString();
}

TEST_F(AccessibilityTest, HelpMenuHangsInTheTreeWhileOpen)
{
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(m_form->ButtonHelp);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(button->childCount(), 0);

    // Alt+H is sent to the focused widget, opening the Help menu the way a keyboard user would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->PopupMenuHelp->isVisible(); }));
    // The menu is the button's only accessible child, and only while it is shown; before opening
    // and after closing, the count is 0.
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* menu = button->child(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->object(), m_form->PopupMenuHelp);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    EXPECT_EQ(button->indexOfChild(menu), 0);
    ASSERT_GT(menu->childCount(), 0);
    EXPECT_EQ(menu->child(0)->text(QAccessible::Name), QStringLiteral("Help Content"));

    m_form->PopupMenuHelp->close();
    EXPECT_EQ(button->childCount(), 0);
}

TEST_F(AccessibilityTest, FocusFrameContrastsOnEverySideOfEveryFocusableControl)
{
    QStringList problems;
    for (int page = TFormMain::tsMode; page <= TFormMain::tsStep7; ++page)
    {
        ShowPage(page);
        for (QWidget* control : VisibleControls(m_form.get()))
        {
            // Only enabled controls that Tab can focus are compared.
            if (!control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus))
                continue;
            // Clearing focus first gives a baseline image with no focus frame; otherwise the
            // previous control would still hold focus.
            QApplication::focusWidget()->clearFocus();
            const QImage unfocused = m_form->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            const QImage focused = m_form->grab().toImage();
            // The control's rectangle in form coordinates, which index the grabbed images.
            const QRect rect(control->mapTo(m_form.get(), QPoint(0, 0)), control->size());
            // Midpoints of the four sides, stepping inwards.
            const std::pair<QPoint, QPoint> sides[] = {
                {QPoint(rect.center().x(), rect.top()), QPoint(0, 1)},
                {QPoint(rect.center().x(), rect.bottom()), QPoint(0, -1)},
                {QPoint(rect.left(), rect.center().y()), QPoint(1, 0)},
                {QPoint(rect.right(), rect.center().y()), QPoint(-1, 0)},
            };
            for (const auto& [edge, inwards] : sides)
            {
                // Unchanged pixels give a ratio of 1. Four pixels are scanned inwards from each
                // side's midpoint, keeping the largest contrast between the focused and unfocused
                // colour, so a frame drawn up to three pixels inside the edge still passes.
                double best = 1;
                for (int step = 0; step < 4; ++step)
                {
                    const QPoint at = edge + step * inwards;
                    best = std::max(best, Contrast(focused.pixelColor(at), unfocused.pixelColor(at)));
                }
                // A side under 3:1 is reported with its ratio to one decimal and the edge point,
                // e.g. "page 2, QLineEdit EditOutputDir: 1.4:1 at (120, 80)".
                if (best < 3)
                    problems << QStringLiteral("page %1, %2: %3:1 at (%4, %5)")
                                    .arg(page)
                                    .arg(Describe(control))
                                    .arg(best, 0, 'f', 1)
                                    .arg(edge.x())
                                    .arg(edge.y());
            }
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}
