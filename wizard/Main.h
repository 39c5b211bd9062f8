#pragma once
// The main window: a wizard of eight pages under a skinned frame, with its start-up set-up, the
// navigation rules, the Help menu, the clipboard watch and the close sequence.
//
// Threads: every member runs on the main thread. The extension points below are called on the
// main thread too; whoever fills them hops to worker threads on its own.

#include "FFLog.h"
#include "PageCaptions.h"
#include "SkinLayout.h"

#include <memory>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class TCompletionActions;
class TConversionRun;
class TDownloadRun;
class TFormLog;
class TImageButton;
class TLinkLabel;
class TPageConversionSummary;
class TPageDownload;
class TPageDownloadSummary;
class TPageInputList;
class TPageLinks;
class TPageMode;
class TPageOutput;
class TPageProgress;
struct TEditionLayout;
struct TEditionRow;

struct TMainSetup
{
    std::string EditionFile;   // the read-only edition file
    std::string ProgramFolder; // with trailing separator; the resource folder lies below it
    // Loads the media engine's libraries; returns false with the loader's message. Unset: the
    // program runs without an engine to load.
    std::function<bool(std::string& message)> LoadEngineLibraries;
};

// The edition file and the resource folders beside the executable.
TMainSetup DefaultMainSetup();

class TFormMain : public QWidget
{
    Q_OBJECT
public:
    using TPage = TWizardPage;
    using enum TWizardPage;

    TFormMain(TFormLog* formLog, const TMainSetup& setup, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Wizard
    void UpdatePageCaptions();
    void GoToStartPage();
    void ShowConversionSummary();
    void ShowDownloadSummary();
    void ActionNextExecute();
    void ActionBackExecute();
    void ActionExitExecute();
    void ActionListUpdate();
    void ShowOutputSettings();
    void StoreOutputSettings();
    // Files named on the command line: the input list with them added through its own add
    // (unsupported ones are reported as for the open dialog). Nothing happens for none.
    void OpenFiles(const std::vector<std::string>& files);
    // The end of a conversion batch (sent by the conversion run when its last task has ended).
    void BatchFinished();
    // The sound and power-off actions BatchFinished runs (replaceable for tests).
    TCompletionActions& CompletionActions() { return *m_completion; }
    // The conversion run and its encoder, behind OnStartConversion and OnStopConversion.
    TConversionRun& ConversionRun() { return *m_conversionRun; }
    // The download run behind OnStartDownload and OnAbortDownloads.
    TDownloadRun& DownloadRun() { return *m_downloadRun; }
    TPage CurrentPage() const;
    // Where the keyboard starts on the current page: the chosen mode, the page's first control, or
    // Finish on the summaries.
    QWidget* PageControl() const;

    // Chrome
    QPoint HelpMenuPosition() const;
    const TSkinLayout& Skin() const { return m_skin; }
    bool ClipboardHasNoText() const { return m_clipboardHasNoText; }
    bool ClipboardWatched() const { return m_clipboardWatched; }
    bool AfterShowDone() const { return m_afterShowDone; }

    // Extension points for the conversion and download runs.
    std::function<void()> OnStartConversion; // posted once the progress page shows
    // Stops the encoder and waits for its task. `closing` is true when the window closes: the
    // encoder's events must then be detached first.
    std::function<void(bool closing)> OnStopConversion;
    std::function<void()> OnStartDownload; // build the download list from the links and start
    // Stops the download run: it then ends through its abort. `closing`: the window closes, so
    // it stops at once and reports nothing more.
    std::function<void(bool closing)> OnAbortDownloads;

    QStackedWidget* PageControlMain = nullptr;
    TPageMode* TabSheetMode = nullptr;
    TPageInputList* TabSheetStep1 = nullptr;
    TPageOutput* TabSheetStep2 = nullptr;
    TPageProgress* TabSheetStep3 = nullptr;
    TPageConversionSummary* TabSheetStep4 = nullptr;
    TPageLinks* TabSheetStep5 = nullptr;
    TPageDownload* TabSheetStep6 = nullptr;
    TPageDownloadSummary* TabSheetStep7 = nullptr;

    QLabel* ImageTopLogo = nullptr;
    QLabel* ImageLeftLogo = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelVersion = nullptr;
    TLinkLabel* LabelMoreTools = nullptr;
    TImageButton* ButtonMin = nullptr;
    TImageButton* ButtonClose = nullptr;
    TImageButton* ButtonHelp = nullptr;
    TImageButton* ButtonLog = nullptr;
    TImageButton* ButtonBack = nullptr;
    TImageButton* ButtonNext = nullptr;
    TImageButton* ButtonExit = nullptr;

    QAction* ActionBack = nullptr;
    QAction* ActionNext = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionLog = nullptr;
    QAction* ActionHelpContent = nullptr;
    QAction* ActionHowTosTutorialVideos = nullptr;
    QAction* ActionHomePage = nullptr;
    QAction* ActionMoreFreeTools = nullptr;
    QAction* ActionCheckforUpdates = nullptr;
    QAction* ActionContactTechnicalSupport = nullptr;
    QAction* ActionAbout = nullptr;
    QMenu* PopupMenuHelp = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static constexpr qreal TitlePointSize = 13;

    void CreatePages();
    void CreateChrome();
    void CreateActions();
    void CreateHelpMenu();
    void ShowEditionLayout();
    void LoadPictures();
    void ApplySkinLayout(int skin);
    void PlaceInfoLabels();
    void CentreOnScreen();
    void StartClipboardWatch();
    void StopClipboardWatch();
    void ClipboardChanged();
    void AfterShow();
    void CloseQuery();
    void WriteSettingsOnClose();
    void ShowPage(TPage page);
    void FocusPageControl();
    // After a dialog of this window closed: the window takes the keyboard back, on its last
    // control or, when that is gone, on the page's.
    void ReturnFocus();
    void SetTitle(const QString& title);
    bool Confirm(const QString& text);
    void Notice(const QString& text);
    void ClearInputGrid();
    void EnterLinkPage();
    void NextFromOutputPage();
    void NextFromLinkPage();
    void CreateDownloadRun();
    void StartDownloadRun();
    void DownloadRunFinished();
    void ButtonConvertDownloadedClick();
    void ActionHelpExecute();
    void ActionLogExecute();

    void FFLoggerLog(const void* sender, uint32_t threadId, TLogLevel level, const std::string& message);

    TFormLog* m_formLog;
    TMainSetup m_setup;
    std::unique_ptr<TCompletionActions> m_completion;
    // Engine and library log lines; the main window only wants errors (and verbose notes).
    std::unique_ptr<TFFLogger> m_ffLogger;
    // After the logger: the encoder's threads may log until it is gone.
    std::unique_ptr<TConversionRun> m_conversionRun;
    std::unique_ptr<TDownloadRun> m_downloadRun;
    const TEditionRow* m_edition = nullptr;
    TSkinLayout m_skin;
    QString m_resourceFolder;
    QPixmap m_background;
    bool m_clipboardHasNoText = true;
    bool m_clipboardWatched = false;
    bool m_afterShowDone = false;
    bool m_closed = false;
    bool m_manualDrag = false;
    QPoint m_dragOffset;
};
