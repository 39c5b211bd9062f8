/*
 * Runs the main wizard window. It builds stacked pages (a mode choice, conversion steps 1 to 4 and
 * download steps 5 to 7), the skinned chrome, actions with shortcuts, and a help menu. The
 * constructor then loads settings and placement, loads the engine libraries and opens the start
 * page. Next, Back and Exit dispatch on the current page. Conversions and downloads run in
 * TConversionRun and TDownloadRun objects, reached through the OnStart and OnStop callbacks, and
 * their finish handlers fill the summary pages from GlobalVars. Engine records, input-list
 * messages and run messages all go to the shared TFormLog when one was given, and closing stops
 * the runs and saves settings once.
 */
#include "FFLoad.h"
#include "Main.h"

#include "FocusFrame.h"

#include "CompletionActions.h"
#include "ConversionRun.h"
#include "DownloadRun.h"
#include "Editions.h"
#include "HelpCommands.h"
#include "InputFileList.h"
#include "Log.h"
#include "OutputFolder.h"
#include "PageCaptions.h"
#include "PageMode.h"
#include "PageWidgets.h"
#include "PagesConvert.h"
#include "PageLinks.h"
#include "PagesDownload.h"
#include "Placement.h"
#include "Settings.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"
#include "globals.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace
{
// Lower limit for the title's point size when FitHeading shrinks a long title.
constexpr qreal MinTitlePointSize = 8.5;

// A folder counts as usable if it exists or if ForceDirectories succeeds for it, so this check may
// create the folder.
bool FolderUsable(const std::string& folder)
{
    return DirectoryExists(folder) || ForceDirectories(folder);
}

// The skinned window draws its own frame, yet screen readers must still take it for a window: a
// plain top-level widget reaches them as a filler, which they do not announce on activation.
QAccessibleInterface* MainWindowAccessibleFactory(const QString& className, QObject* object)
{
    // Answers only for TFormMain widgets; returning nullptr for anything else leaves those objects
    // to Qt's other factories.
    if (className == QLatin1String("TFormMain") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}
} // namespace

TMainSetup DefaultMainSetup()
{
    TMainSetup setup;
    setup.EditionFile = EditionFilePath();
    setup.ProgramFolder = ProgramFolder();
    // The lambda keeps its own copy of the folder, so it stays valid after setup is copied into
    // the window.
    setup.LoadEngineLibraries = [folder = setup.ProgramFolder + "lib"](std::string& message) {
        // Libraries already loaded count as success without another load; on failure the loader's
        // message goes back to the caller.
        if (LibrariesLoaded() || LoadLibraries(folder))
            return true;
        message = LastLoadError();
        return false;
    };
    return setup;
}

void TFormMain::FFLoggerLog(const void*, uint32_t threadId, TLogLevel level, const std::string& message)
{
    // With no log window, engine records are dropped; the level enum is passed as its ordinal.
    if (m_formLog)
        m_formLog->AppendEngineLine(threadId, level, ToQ(message));
}

TFormMain::TFormMain(TFormLog* formLog, const TMainSetup& setup, QWidget* parent)
    : QWidget(parent)
    , m_formLog(formLog)
    , m_setup(setup)
    , m_completion(std::make_unique<TCompletionActions>())
{
    // The static initialiser runs once per process, so a second TFormMain does not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MainWindowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    TGlobalVars& vars = GlobalVars();
    m_edition = FindEdition(ApplicationTitle());

    m_ffLogger = std::make_unique<TFFLogger>();
    // This level decides which engine records the logger passes on to FFLoggerLog, and so to the
    // log window.
    m_ffLogger->SetLogLevel(llError);
    m_ffLogger->SetOnLog([this](const void* sender, uint32_t threadId, TLogLevel level, const std::string& message) {
        FFLoggerLog(sender, threadId, level, message);
    });

    // The order matters: the chrome buttons must exist before CreateActions binds actions to them,
    // and before CreateHelpMenu hangs its menu on ButtonHelp.
    CreatePages();
    CreateChrome();
    CreateActions();
    CreateHelpMenu();
    new TFocusFrame(this);
    // Dialogs of this window hand the keyboard back to it when they close.
    qApp->installEventFilter(this);

    ShowEditionLayout();
    // The actions stay added to the window, so hiding these buttons does not remove their
    // shortcuts.
    if (m_edition && m_edition->MinimalChrome)
    {
        LabelVersion->hide();
        LabelMoreTools->hide();
        ButtonHelp->hide();
        ButtonLog->hide();
    }

    FixSettingsFolder(vars, ApplicationTitle());
    SetFirstRunDefaults(vars);
    // Centring happens only when LoadSettings reports failure, and RestorePlacement runs after it
    // either way.
    if (!LoadSettings(vars))
        CentreOnScreen();
    RestorePlacement("Form", this);
    UpdatePageCaptions();

    // An empty callback skips library loading, and the window then starts fully.
    if (m_setup.LoadEngineLibraries)
    {
        std::string message;
        if (!m_setup.LoadEngineLibraries(message))
        {
            // The user reads the loader's message through the Log button; the window still opens.
            if (m_formLog)
                m_formLog->AppendLine(ToQ(message));
            // Returning here skips the clipboard watch, GoToStartPage and AfterShow, so the window
            // stays on the mode page set in CreatePages.
            return;
        }
    }

    StartClipboardWatch();
    GoToStartPage();
    // Queued, so AfterShow runs from the event loop after the constructor has returned.
    QMetaObject::invokeMethod(this, &TFormMain::AfterShow, Qt::QueuedConnection);
}

TFormMain::~TFormMain()
{
    // Stopping the encoder serves pending events, which may paint this window: all of it must still stand.
    m_conversionRun.reset();
    m_downloadRun.reset();
    // Removing the pages while the base class deletes them changes the current page.
    PageControlMain->disconnect(this);
    StopClipboardWatch();
}

// ---------------------------------------------------------------------------- construction

void TFormMain::CreatePages()
{
    PageControlMain = new QStackedWidget(this);
    TabSheetMode = new TPageMode(PageControlMain);
    TabSheetStep1 = new TPageInputList(PageControlMain);
    TabSheetStep2 = new TPageOutput(PageControlMain);
    TabSheetStep3 = new TPageProgress(PageControlMain);
    TabSheetStep4 = new TPageConversionSummary(PageControlMain);
    TabSheetStep5 = new TPageLinks(PageControlMain);
    TabSheetStep6 = new TPageDownload(PageControlMain);
    TabSheetStep7 = new TPageDownloadSummary(PageControlMain);
    // The order of addWidget sets the page indices, which must match the TPage values, because
    // CurrentPage casts the index straight to TPage.
    for (QWidget* page : std::initializer_list<QWidget*>{TabSheetMode, TabSheetStep1, TabSheetStep2, TabSheetStep3,
                                                         TabSheetStep4, TabSheetStep5, TabSheetStep6, TabSheetStep7})
        PageControlMain->addWidget(page);
    PageControlMain->setCurrentIndex(tsMode);
    // Every page change refreshes the title and buttons and moves focus to the new page.
    connect(PageControlMain, &QStackedWidget::currentChanged, this, [this] {
        UpdatePageCaptions();
        FocusPageControl();
    });

    connect(TabSheetStep4->LabelOpenFolder, &TLinkLabel::Clicked, this,
            [] { ShellOpen(GlobalVars().OutputFileDir); });
    connect(TabSheetStep7->LabelURLOpenFolder, &TLinkLabel::Clicked, this,
            [] { ShellOpen(GlobalVars().OutputURLDir); });
    TabSheetStep1->GridInput->OnLogLine = [this](const QString& line) {
        if (m_formLog)
            m_formLog->AppendLine(line);
    };
    setAcceptDrops(true);

    // The run gets the input list's model and the progress page, and calls back BatchFinished when
    // the batch ends.
    TConversionRunSetup run;
    run.Inputs = TabSheetStep1->GridInput->Model();
    run.Page = TabSheetStep3;
    run.BatchFinished = [this] { BatchFinished(); };
    run.LogLine = [this](const QString& line) {
        if (m_formLog)
            m_formLog->AppendLine(line);
    };
    m_conversionRun = std::make_unique<TConversionRun>(std::move(run));
    OnStartConversion = [this] { m_conversionRun->StartConversion(); };
    // closing is true only from CloseQuery; the Exit button's cancel passes false.
    OnStopConversion = [this](bool closing) { m_conversionRun->StopConversion(closing); };
    CreateDownloadRun();
}

void TFormMain::CreateDownloadRun()
{
    TDownloadRunSetup setup;
    setup.LogLine = [this](const std::string& line) {
        if (m_formLog)
            m_formLog->AppendLine(ToQ(line));
    };
    m_downloadRun = std::make_unique<TDownloadRun>(std::move(setup));
    TDownloadRun* run = m_downloadRun.get();
    // TabSheetStep6 is the connection's context, so these slots run only while that page exists.
    connect(run, &TDownloadRun::RowsListed, TabSheetStep6, [this, run] { TabSheetStep6->ListRows(run->Rows()); });
    connect(run, &TDownloadRun::RowChanged, TabSheetStep6,
            [this, run](int row) { TabSheetStep6->ShowRow(row, run->Rows()[static_cast<size_t>(row)]); });
    connect(run, &TDownloadRun::StatusChanged, TabSheetStep6, [this, run] { TabSheetStep6->ShowStatus(run->Status()); });
    connect(run, &TDownloadRun::RunFinished, this, &TFormMain::DownloadRunFinished);
    connect(TabSheetStep7->ButtonConvertDownloaded, &QPushButton::clicked, this,
            &TFormMain::ButtonConvertDownloadedClick);
    OnStartDownload = [this] { StartDownloadRun(); };
    // A closing window calls Close; a user cancel calls Cancel.
    OnAbortDownloads = [run](bool closing) { closing ? run->Close() : run->Cancel(); };
}

void TFormMain::CreateChrome()
{
    ImageTopLogo = new QLabel(this);
    ImageLeftLogo = new QLabel(this);
    for (QLabel* logo : {ImageTopLogo, ImageLeftLogo})
        logo->installEventFilter(this);

    LabelTitle = new QLabel(this);
    // Clicks on the title pass through to the window below it.
    LabelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    LabelTitle->setWordWrap(false);
    LabelVersion = new QLabel(this);
    LabelMoreTools = new TLinkLabel(QStringLiteral("more free tools..."), this);
    connect(LabelMoreTools, &TLinkLabel::Clicked, this, [] { OpenEditionLink(TLinkKind::MoreTools); });

    ButtonMin = new TImageButton(this);
    ButtonClose = new TImageButton(this);
    ButtonMin->setToolTip(QStringLiteral("Minimize"));
    ButtonClose->setToolTip(QStringLiteral("Close"));
    ButtonMin->setAccessibleName(QStringLiteral("Minimize"));
    ButtonClose->setAccessibleName(QStringLiteral("Close"));
    connect(ButtonMin, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(ButtonClose, &QAbstractButton::clicked, this, &QWidget::close);

    ButtonHelp = new TImageButton(this);
    ButtonLog = new TImageButton(this);
    ButtonBack = new TImageButton(this);
    ButtonNext = new TImageButton(this);
    ButtonExit = new TImageButton(this);

    // After the page: the bottom row first, then the rest of the chrome.
    QWidget* const order[] = {ButtonBack, ButtonNext, ButtonExit, ButtonHelp, ButtonLog, LabelMoreTools, ButtonMin,
                              ButtonClose};
    // Chains the eight widgets pairwise, which makes seven setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TFormMain::CreateActions()
{
    // Clicking the button triggers the action. Each later change of the action copies its text and
    // enabled state to the button, so UpdatePageCaptions only has to change actions.
    const auto bind = [this](QAction* action, TImageButton* button) {
        addAction(action);
        button->setText(action->text());
        connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] {
            button->setText(action->text());
            button->setEnabled(action->isEnabled());
        });
    };
    ActionHelp = new QAction(QStringLiteral("Help"), this);
    ActionLog = new QAction(QStringLiteral("Log"), this);
    ActionBack = new QAction(QStringLiteral("Back"), this);
    ActionNext = new QAction(QStringLiteral("Next"), this);
    ActionExit = new QAction(QStringLiteral("Exit"), this);
    // The captions carry no "&", so their letters come as shortcuts; Enter and Escape as in a dialog.
    ActionHelp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_H));
    ActionLog->setShortcut(QKeySequence(Qt::ALT | Qt::Key_L));
    ActionBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    // Return and Enter trigger Next, and Escape triggers Exit, as in a dialog.
    ActionNext->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                              QKeySequence(Qt::ALT | Qt::Key_N)});
    ActionExit->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::Key_Escape),
                              QKeySequence(Qt::ALT | Qt::Key_X)});
    bind(ActionHelp, ButtonHelp);
    bind(ActionLog, ButtonLog);
    bind(ActionBack, ButtonBack);
    bind(ActionNext, ButtonNext);
    bind(ActionExit, ButtonExit);

    connect(ActionHelp, &QAction::triggered, this, &TFormMain::ActionHelpExecute);
    connect(ActionLog, &QAction::triggered, this, &TFormMain::ActionLogExecute);
    connect(ActionBack, &QAction::triggered, this, &TFormMain::ActionBackExecute);
    connect(ActionNext, &QAction::triggered, this, &TFormMain::ActionNextExecute);
    connect(ActionExit, &QAction::triggered, this, &TFormMain::ActionExitExecute);
}

void TFormMain::CreateHelpMenu()
{
    PopupMenuHelp = new QMenu(this);
    ButtonHelp->SetMenu(PopupMenuHelp);
    const auto add = [this](const QString& caption, TLinkKind kind) {
        auto* action = PopupMenuHelp->addAction(caption);
        connect(action, &QAction::triggered, this, [kind] { OpenEditionLink(kind); });
        return action;
    };
    ActionHelpContent = add(QStringLiteral("Help Content"), TLinkKind::HelpContent);
    ActionHelpContent->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(ActionHelpContent); // F1 works without the menu open
    // "&&" shows one literal "&" in the menu.
    ActionHowTosTutorialVideos = add(QStringLiteral("How Tos && Tutorial Videos..."), TLinkKind::HowTos);
    PopupMenuHelp->addSeparator();
    ActionHomePage = add(QStringLiteral("Home Page..."), TLinkKind::HomePage);
    ActionMoreFreeTools = add(QStringLiteral("More Free Tools..."), TLinkKind::MoreTools);
    PopupMenuHelp->addSeparator();
    ActionCheckforUpdates = add(QStringLiteral("Check for Updates..."), TLinkKind::Updates);
    ActionContactTechnicalSupport = add(QStringLiteral("Contact Technical Support..."), TLinkKind::Support);
    PopupMenuHelp->addSeparator();
    ActionAbout = PopupMenuHelp->addAction(QStringLiteral("About"));
    connect(ActionAbout, &QAction::triggered, this, [this] { ShowAboutBox(this); });
}

// ---------------------------------------------------------------------------- closing

void TFormMain::closeEvent(QCloseEvent* event)
{
    // m_closed makes stopping, saving and hiding the log run only for the first close event; later
    // ones are just accepted.
    if (!m_closed)
    {
        m_closed = true;
        CloseQuery();
        WriteSettingsOnClose();
        if (m_formLog)
            m_formLog->hide();
    }
    event->accept();
}

void TFormMain::CloseQuery()
{
    // Input adding stops first, then the runs with closing set to true, then the clipboard watch.
    TabSheetStep1->GridInput->StopAdding();
    if (OnStopConversion)
        OnStopConversion(true);
    if (OnAbortDownloads)
        OnAbortDownloads(true);
    StopClipboardWatch();
}

void TFormMain::WriteSettingsOnClose()
{
    const TGlobalVars& vars = GlobalVars();
    bool written = SaveSettings(vars);
    // SavePlacement is called before "&& written", so it runs even when SaveSettings failed; any
    // single failure leaves written false.
    written = SavePlacement("Form", this) && written;
    if (m_formLog)
        written = SavePlacement("FormLog", m_formLog) && written;
    if (!written)
        QMessageBox::critical(this, ToQ(ApplicationTitle()),
                              QStringLiteral("Cannot write the settings file \"%1\".")
                                  .arg(ToQ(vars.SettingsFolder + SettingsFileName)));
}

// ---------------------------------------------------------------------------- wizard

TFormMain::TPage TFormMain::CurrentPage() const
{
    return static_cast<TPage>(PageControlMain->currentIndex());
}

void TFormMain::ShowPage(TPage page)
{
    PageControlMain->setCurrentIndex(page);
}

void TFormMain::GoToStartPage()
{
    // Download mode starts on the mode choice; otherwise the wizard starts straight on the input
    // list.
    ShowPage(GlobalVars().DownloadMode ? tsMode : tsStep1);
    UpdatePageCaptions();
}

void TFormMain::SetTitle(const QString& title)
{
    // The available height runs from the title's top to just above the page area, with at least
    // 12; for example, a title at y 10 and a page area at y 60 give 49.
    const int available = std::max(m_skin.PageArea.y() - m_skin.LabelTitle.y() - 1, 12);
    FitHeading(LabelTitle, title, available, TitlePointSize, MinTitlePointSize);
}

void TFormMain::UpdatePageCaptions()
{
    const TGlobalVars& vars = GlobalVars();
    const TPageCaptions captions =
        PageCaptions(CurrentPage(), vars.DownloadMode, vars.JoinMode, ToQ(ApplicationTitle()));
    SetTitle(captions.Title);
    ActionNext->setText(captions.Next);
    ActionNext->setEnabled(captions.NextEnabled);
    ActionBack->setText(QStringLiteral("Back"));
    ActionBack->setEnabled(captions.BackEnabled);
    ActionExit->setText(captions.Exit);
    ActionExit->setEnabled(true);
}

bool TFormMain::Confirm(const QString& text)
{
    // No is the default button, so Enter declines.
    return ConfirmYesNo(this, text, QMessageBox::No);
}

void TFormMain::Notice(const QString& text)
{
    ShowNotice(this, text);
}

QWidget* TFormMain::PageControl() const
{
    switch (CurrentPage())
    {
    case tsMode:
        // On the mode page, focus goes to Download if it is checked and to Convert otherwise.
        return TabSheetMode->RadioButtonDownloadVideo->isChecked() ? TabSheetMode->RadioButtonDownloadVideo
                                                                   : TabSheetMode->RadioButtonConvertVideo;
    case tsStep4:
    case tsStep7:
        return ButtonNext; // Enter finishes; the page's links wait for Tab
    default:
        break;
    }
    QWidget* page = PageControlMain->currentWidget();
    // Walks the focus chain from the page to its first visible, enabled descendant that takes Tab
    // focus. The walk stops when the chain wraps back to the page or reaches the window itself.
    // With no such control, focus falls back to Next if it is enabled, else Exit.
    for (QWidget* next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain())
    {
        if (page->isAncestorOf(next) && next->isVisibleTo(this) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus))
            return next;
        if (next == this)
            break;
    }
    return ButtonNext->isEnabled() ? ButtonNext : ButtonExit;
}

void TFormMain::FocusPageControl()
{
    PageControl()->setFocus(Qt::OtherFocusReason);
}

void TFormMain::ReturnFocus()
{
    // Nothing happens while the window is hidden or while a modal dialog is still open.
    if (!isVisible() || QApplication::activeModalWidget())
        return;
    activateWindow();
    // The platform may keep this window as its focus window while the dialog took Qt's active
    // window with it: then no activation arrives and the keys would go nowhere.
    if (QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
    const QWidget* focus = focusWidget();
    // Focus is moved only when no usable control has it, which includes focus resting on the
    // window itself.
    if (!focus || !focus->isVisible() || !focus->isEnabled() || focus == this)
        FocusPageControl();
}

void TFormMain::ClearInputGrid()
{
    TabSheetStep1->Clear();
}

void TFormMain::ActionListUpdate()
{
    TabSheetStep1->ActionListUpdate();
    TabSheetStep5->ActionListURLUpdate(m_clipboardHasNoText);
}

void TFormMain::ShowOutputSettings()
{
    TabSheetStep2->ShowOutputSettings();
}

void TFormMain::StoreOutputSettings()
{
    TabSheetStep2->StoreOutputSettings();
}

void TFormMain::EnterLinkPage()
{
    TabSheetStep5->EnterPage();
    ActionListUpdate();
}

void TFormMain::ActionNextExecute()
{
    switch (CurrentPage())
    {
    case tsMode:
        // With neither radio button checked, Next leaves the page as it is.
        if (TabSheetMode->RadioButtonDownloadVideo->isChecked())
        {
            ShowPage(tsStep5);
            EnterLinkPage();
            UpdatePageCaptions();
        }
        else if (TabSheetMode->RadioButtonConvertVideo->isChecked())
        {
            ShowPage(tsStep1);
            UpdatePageCaptions();
        }
        break;
    case tsStep1:
        // At least one input row is required before moving on.
        if (TabSheetStep1->RowCount() > 0)
        {
            ShowPage(tsStep2);
            UpdatePageCaptions();
            ShowOutputSettings();
        }
        else
            Notice(QStringLiteral("Please add the video files you want to convert"));
        break;
    case tsStep2:
        NextFromOutputPage();
        break;
    case tsStep4:
        // Clears the input grid and the progress list so that the next batch starts empty.
        ClearInputGrid();
        TabSheetStep3->ListViewConverting->clear();
        GoToStartPage();
        break;
    case tsStep5:
        NextFromLinkPage();
        break;
    case tsStep7:
        TabSheetStep5->ListViewInputURL->clear();
        TabSheetStep6->ListViewURLDownload->clear();
        GoToStartPage();
        break;
    case tsStep3:
    case tsStep6:
        break;
    }
}

void TFormMain::NextFromOutputPage()
{
    TGlobalVars& vars = GlobalVars();
    StoreOutputSettings();
    // An empty field would otherwise turn into the file-system root.
    const bool typed = !TabSheetStep2->EditOutputDir->text().trimmed().isEmpty();
    // Checked, not made: the conversion makes it when its first output is written.
    if (!typed || !OutputFolderUsable(vars.OutputFileDir))
    {
        Notice(QStringLiteral("Fail to create directory! Please check if output folder have the right format!"));
        return;
    }
    // Lets pending events run before the progress page is shown.
    QCoreApplication::processEvents();
    ShowPage(tsStep3);
    UpdatePageCaptions();
    TabSheetStep3->CheckBoxPlayASound->setChecked(vars.PlayASoundWhenFinished);
    TabSheetStep3->CheckBoxShutdown->setChecked(vars.ShutDownWhenFinished);
    // Queued, so the conversion starts from the event loop after the page switch and caption
    // update have been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnStartConversion)
                OnStartConversion();
        },
        Qt::QueuedConnection);
}

void TFormMain::NextFromLinkPage()
{
    TGlobalVars& vars = GlobalVars();
    const QString typedFolder = TabSheetStep5->EditURLOutput->text();
    // The folder and quality choice are stored even when a check below then refuses to continue.
    vars.OutputURLDir = IncludeBackslash(FromQ(typedFolder));
    vars.PreferYouTubeQuality = TabSheetStep5->CheckBoxYouTubeQuality->isChecked();
    // An empty link list is reported before any folder problem.
    if (TabSheetStep5->ListViewInputURL->count() == 0)
    {
        Notice(QStringLiteral("Please Copy & Paste the YouTube video links you want to download."));
        return;
    }
    if (typedFolder.trimmed().isEmpty() || !FolderUsable(vars.OutputURLDir))
    {
        Notice(QStringLiteral("Fail to create directory! Please check if output folder have the right format!"));
        return;
    }
    ShowPage(tsStep6);
    UpdatePageCaptions();
    // Cleared before the start, so the list holds only this run's files.
    vars.DownloadedFiles.clear();
    if (OnStartDownload)
        OnStartDownload();
}

void TFormMain::ActionBackExecute()
{
    switch (CurrentPage())
    {
    case tsStep1:
        // In convert mode, Back on the input list does nothing; in download mode it asks before
        // clearing and returning.
        if (GlobalVars().DownloadMode && Confirm(QStringLiteral("Are you sure to cancel and go back?")))
        {
            ClearInputGrid();
            GoToStartPage();
        }
        break;
    case tsStep2:
        ShowPage(tsStep1);
        UpdatePageCaptions();
        break;
    case tsStep5:
        if (Confirm(QStringLiteral("Are you sure to cancel and go back?")))
        {
            TabSheetStep5->ListViewInputURL->clear();
            GoToStartPage();
        }
        break;
    default:
        break;
    }
}

void TFormMain::ActionExitExecute()
{
    const QString quit = QStringLiteral("Are you sure to quit now?");
    switch (CurrentPage())
    {
    case tsStep1:
        if (!GlobalVars().DownloadMode)
        {
            if (Confirm(quit))
                close();
            break;
        }
        // In download mode, Exit on the input list acts as on the output page: it cancels the
        // batch and returns to the start instead of quitting.
        [[fallthrough]];
    case tsStep2:
        if (Confirm(QStringLiteral("Are you sure to cancel?")))
        {
            ClearInputGrid();
            GoToStartPage();
        }
        break;
    case tsStep3:
        if (Confirm(QStringLiteral("Do you really want to cancel the conversion?")))
        {
            // The window stays on the progress page; only the captions are refreshed here.
            if (OnStopConversion)
                OnStopConversion(false);
            UpdatePageCaptions();
        }
        break;
    case tsStep5:
        if (Confirm(QStringLiteral("Are you sure to cancel?")))
        {
            TabSheetStep5->ListViewInputURL->clear();
            GoToStartPage();
        }
        break;
    case tsStep6:
        // The confirmation comes first, so the question is asked even without an abort callback.
        if (Confirm(QStringLiteral("Do you really want to cancel the downloading?")) && OnAbortDownloads)
            OnAbortDownloads(false);
        break;
    case tsMode:
    case tsStep4:
    case tsStep7:
        if (Confirm(quit))
            close();
        break;
    }
}

void TFormMain::OpenFiles(const std::vector<std::string>& files)
{
    // An empty list leaves the current page unchanged.
    if (files.empty())
        return;
    ShowPage(tsStep1);
    UpdatePageCaptions();
    TabSheetStep1->GridInput->AddFiles(files);
}

void TFormMain::BatchFinished()
{
    // The completion actions run before the summary page is shown.
    m_completion->Run(this, m_setup.ProgramFolder);
    ShowConversionSummary();
}

void TFormMain::ShowConversionSummary()
{
    const TGlobalVars& vars = GlobalVars();
    ShowPage(tsStep4);
    QStringList lines;
    for (const std::string& line : vars.ErrorLines)
        lines << ToQ(line);
    TabSheetStep4->MemoErrorLog->setPlainText(lines.join(u'\n'));
    // The error box is hidden when no error lines were collected.
    TabSheetStep4->MemoErrorLog->setVisible(!lines.isEmpty());
    UpdatePageCaptions();
    TabSheetStep4->LabelFinishTotalFiles->setText(QString::number(vars.TotalFiles));
    TabSheetStep4->LabelFinishSuccessed->setText(QString::number(vars.SucceededFiles));
    // Failed is derived: for example, 5 total and 3 succeeded show 2.
    TabSheetStep4->LabelFinishFailed->setText(QString::number(vars.TotalFiles - vars.SucceededFiles));
}

void TFormMain::ShowDownloadSummary()
{
    TGlobalVars& vars = GlobalVars();
    TabSheetStep5->ListViewInputURL->clear();
    TabSheetStep6->ListViewURLDownload->clear();
    // Each string is emptied in place, so the vector keeps its size.
    for (std::string& text : vars.StreamURLs)
        text.clear();
    TabSheetStep6->Reset();
    ShowPage(tsStep7);
    UpdatePageCaptions();
    TabSheetStep7->LabelURLTotalFiles->setText(QString::number(vars.DownloadTotal));
    TabSheetStep7->LabelURLSucedded->setText(QString::number(vars.DownloadSucceeded));
    TabSheetStep7->LabelURLFailed->setText(QString::number(vars.DownloadTotal - vars.DownloadSucceeded));
}

// ---------------------------------------------------------------------------- download run

void TFormMain::StartDownloadRun()
{
    const TGlobalVars& vars = GlobalVars();
    std::vector<std::string> links;
    // Links are gathered in list order.
    for (int row = 0; row < TabSheetStep5->ListViewInputURL->count(); ++row)
        links.push_back(FromQ(TabSheetStep5->ListViewInputURL->item(row)->text()));
    TDownloadOptions options;
    options.OutputFolder = vars.OutputURLDir;
    options.PreferQuality = vars.PreferYouTubeQuality;
    options.Order.assign(vars.PreferYouTube.begin(), vars.PreferYouTube.end());
    options.Resolver.ServiceHost = vars.VideoServiceHost;
    // A resolver name that does not parse falls back to rkAuto.
    options.Resolver.Kind = ParseResolverKind(vars.Resolver).value_or(TResolverKind::rkAuto);
    options.Resolver.ExtractorPath = vars.ExtractorPath;
    m_downloadRun->StartDownloadRun(links, options);
}

void TFormMain::DownloadRunFinished()
{
    TGlobalVars& vars = GlobalVars();
    // The run's counters are copied into GlobalVars because ShowDownloadSummary reads them from
    // there.
    vars.DownloadTotal = m_downloadRun->DownloadTotal();
    vars.DownloadIndex = m_downloadRun->DownloadIndex();
    vars.DownloadSucceeded = m_downloadRun->DownloadSucceeded();
    vars.DownloadAttempt = m_downloadRun->DownloadAttempt();
    vars.DownloadedFiles = m_downloadRun->DownloadedFiles();
    ShowDownloadSummary();
}

void TFormMain::ButtonConvertDownloadedClick()
{
    const std::vector<std::string>& files = GlobalVars().DownloadedFiles;
    if (files.empty())
    {
        Notice(QStringLiteral("No file downloaded! Please try again."));
        return;
    }
    // Through the input list's own add: each file is probed and shown with its thumbnail.
    OpenFiles(files);
}
