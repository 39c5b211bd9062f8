/*
 * Output page of the settings: a folder row, a row of category buttons (one per class) and a stack
 * of class pages, each holding that class's format buttons above a stack of preset lists (one per
 * format). The constructor builds the widgets and then runs LayOut, which runs again on every
 * resize and whenever the format switches change; only formats whose switch is on get a button
 * cell. Clicking a category or format writes the choice into the shared TGlobalVars at once. The
 * folder text and the preset indices move only through ShowOutputSettings and StoreOutputSettings.
 * Format buttons and preset lists are kept by the catalogue's format slot, not by index within the
 * class.
 */
#include "OutputPage.h"

#include "FormPictures.h"
#include "SkinWidgets.h"
#include "UtilFuncs.h"
#include "UtilFuncsGui.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <algorithm>

namespace
{
// Fixed pixel positions and sizes of the folder row and captions; LayOut uses them on every pass.
constexpr int PageMargin = 10;
constexpr int FolderLabelTop = 24;
constexpr int FolderRowTop = 46;
constexpr int FolderRowHeight = 28;
constexpr int SelectButtonWidth = 96;
constexpr int CaptionGap = 4; // between a caption and what it names
constexpr int PresetListRows = 10;

// Indexed by class number. Each name is also turned into the button's picture name ("cat_" plus
// lower case) and its object name.
const std::array<const char*, FormatClassCount> CategoryNames = {"Video", "Device", "Audio"};

// Sized to its bold text at once, so LayOut can place other widgets by the caption's height.
QLabel* NewCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->adjustSize();
    return label;
}

// A category or format button of fixed size with the form's pictures; without pictures it shows
// its name as caption instead.
TImageButton* NewPictureButton(const QString& name, const QString& picture, QSize size, QWidget* parent)
{
    auto* button = new TImageButton(parent);
    button->setFixedSize(size);
    SetFormButtonPictures(*button, picture);
    // The caption appears only when the picture is missing, so a pictured button stays text-free;
    // tooltip and accessible name carry the name either way.
    if (FormPicture(picture).isNull())
        button->setText(name);
    button->setToolTip(name);
    button->setAccessibleName(name);
    // Checkable, so the exclusive button group keeps exactly one checked.
    button->setCheckable(true);
    return button;
}

// Cell of the k-th visible format button on a class page `pageWidth` wide; its bottom and right
// include the gaps to the next cell.
TRect FormatCell(int pageWidth, int k)
{
    // k counts only visible buttons, so hidden formats leave no gap in the grid.
    return GridCellRect(pageWidth, TOutputPage::FormatTopMargin, TOutputPage::FormatLeftMargin,
                        TOutputPage::FormatCellWidth, TOutputPage::FormatCellHeight, TOutputPage::FormatGapY,
                        TOutputPage::FormatGapX, k);
}

// Preset lists drop down as a list of at most PresetListRows rows, also in styles whose lists
// otherwise open as a menu of every entry over the field.
class TDropDownStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Returning 0 makes the combo box open a list popup rather than a menu over the field, so
        // setMaxVisibleItems takes effect.
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// As wide as the longest caption with the item's margins, the list's frame and its scroll bar.
int DropDownWidth(const QComboBox* list)
{
    const QAbstractItemView* view = list->view();
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, view->fontMetrics().horizontalAdvance(list->itemText(i)));
    const QStyle* style = view->style();
    // Room for the item's margins beside the text. With metrics 2 (focus margin), 1 (frame) and 16
    // (scroll bar), a 200-pixel caption gives 200 + 14 + 2 + 16 = 232.
    const int textMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
    return widest + textMargins + frame + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
}

// A preset list that screen readers name by its caption: the platform's own combo box is named
// by its current entry here.
class TPresetList : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

// The Value text is the current entry, while the name comes from the accessible name set on the
// list ("Presets:").
class TPresetListAccessible : public QAccessibleWidget
{
public:
    explicit TPresetListAccessible(TPresetList* list)
        : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? List()->currentText() : QAccessibleWidget::text(kind);
    }

    // Offers the show-menu action ahead of the widget's own actions; doAction opens the popup for
    // it.
    QStringList actionNames() const override { return QStringList(showMenuAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction())
            List()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    // The drop-down list with the presets.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // The one child is the popup view, reached through Qt's own accessible interface for it.
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == List()->view() ? 0 : -1;
    }

private:
    // The static cast holds because the factory creates this interface only for TPresetList
    // objects.
    TPresetList* List() const { return static_cast<TPresetList*>(widget()); }
};

// Matches by the class name from TPresetList's meta object. Returning null for everything else
// leaves Qt's default interfaces in place.
QAccessibleInterface* PresetListAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TPresetList") && object && object->isWidgetType())
        return new TPresetListAccessible(static_cast<TPresetList*>(object));
    return nullptr;
}

bool ValidClass(int formatClass)
{
    return formatClass >= 0 && formatClass < FormatClassCount;
}
} // namespace

// Order matters: the preset lists go into the class pages' list stacks, so the pages must exist
// first, and LayOut needs every widget.
TOutputPage::TOutputPage(TGlobalVars& vars, QWidget* parent) : QWidget(parent), m_vars(vars)
{
    CreateFolderRow();
    LabelConvertTo = NewCaption(QStringLiteral("Convert to:"), this);
    CreateCategoryButtons();
    CreateClassPages();
    FillPresetLists();
    LayOut();
}

void TOutputPage::CreateFolderRow()
{
    LabelOutputDir = NewCaption(QStringLiteral("Output directory:"), this);
    EditOutputDir = new QLineEdit(this);
    EditOutputDir->setObjectName(QStringLiteral("EditOutputDir"));
    LabelOutputDir->setBuddy(EditOutputDir);
    ButtonSelectDir = new QPushButton(QStringLiteral("Select..."), this);
    ButtonSelectDir->setObjectName(QStringLiteral("ButtonSelectDir"));
    connect(ButtonSelectDir, &QPushButton::clicked, this, &TOutputPage::ButtonSelectDirClick);
}

// The classes form one exclusive group, the formats of each class another: the arrow keys move
// the choice within a group.
void TOutputPage::CreateCategoryButtons()
{
    auto* categories = new QButtonGroup(this);
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
    {
        const QString name = QString::fromUtf8(CategoryNames[formatClass]);
        TImageButton* button =
            NewPictureButton(name, u"cat_" + name.toLower(), QSize(CategoryWidth, CategoryHeight), this);
        button->setObjectName(u"ButtonToFormat" + name);
        // Each lambda captures its class number, so one slot serves every button.
        connect(button, &QAbstractButton::clicked, this,
                [this, formatClass] { SelectCategory(formatClass); });
        m_categoryButtons[formatClass] = button;
        categories->addButton(button);
    }
    ButtonToFormatVideo = m_categoryButtons[fcVideo];
    ButtonToFormatDevice = m_categoryButtons[fcDevice];
    ButtonToFormatAudio = m_categoryButtons[fcAudio];
}

void TOutputPage::CreateClassPages()
{
    RzPageControlToFormat = new QStackedWidget(this);
    RzPageControlToFormat->setObjectName(QStringLiteral("RzPageControlToFormat"));
    // A page's position in the stack equals its class number; SelectCategory relies on this
    // through setCurrentIndex.
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
    {
        TClassPage& classPage = m_classPages[formatClass];
        classPage.Page = new QWidget(RzPageControlToFormat);
        classPage.Page->setObjectName(u"TabSheetToFormat" + QString::fromUtf8(CategoryNames[formatClass]));
        classPage.LabelPresets = NewCaption(QStringLiteral("Presets:"), classPage.Page);
        classPage.Lists = new QStackedWidget(classPage.Page);
        auto* formats = new QButtonGroup(classPage.Page);
        RzPageControlToFormat->addWidget(classPage.Page);

        for (const TFormatInfo& format : ClassFormats(uint8_t(formatClass)))
        {
            const QString name = QString::fromUtf8(format.Name);
            TImageButton* button = NewPictureButton(name, u"fmt_" + name.toLower(),
                                                    QSize(FormatCellWidth, FormatCellHeight), classPage.Page);
            button->setObjectName(QString::fromUtf8(format.ButtonName));
            const int formatIndex = format.Index;
            connect(button, &QAbstractButton::clicked, this,
                    [this, formatClass, formatIndex] { SelectFormat(formatClass, formatIndex); });
            // Kept by slot, which spans all classes, so FormatButton and LayOutFormatButtons look
            // buttons up through FindFormat's slot.
            m_formatButtons[format.Slot] = button;
            formats->addButton(button);
        }
    }
    TabSheetToFormatVideo = m_classPages[fcVideo].Page;
    TabSheetToFormatDevice = m_classPages[fcDevice].Page;
    TabSheetToFormatAudio = m_classPages[fcAudio].Page;
}

void TOutputPage::FillPresetLists()
{
    // The static initialiser installs the factory once per process, however many pages are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PresetListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // One style is shared by every list. It is parented to the page so that it is deleted with it,
    // since setStyle does not take ownership.
    auto* dropDownStyle = new TDropDownStyle;
    dropDownStyle->setParent(this);
    for (const TFormatInfo& format : AllFormats())
    {
        QStackedWidget* lists = m_classPages[format.Class].Lists;
        auto* list = new TPresetList(lists);
        list->setObjectName(QString::fromUtf8(format.ListName));
        list->setStyle(dropDownStyle);
        list->setMaxVisibleItems(PresetListRows);
        list->setAccessibleName(QStringLiteral("Presets:"));
        for (const char* caption : format.Captions)
            list->addItem(QString::fromUtf8(caption));
        // The drop-down shows whole captions even where the closed list cuts them.
        list->view()->setMinimumWidth(DropDownWidth(list));
        // The tooltip follows the current entry. Using the list as context ends the connection
        // when the list goes.
        connect(list, &QComboBox::currentIndexChanged, list,
                [list] { list->setToolTip(list->currentText()); });
        list->setToolTip(list->currentText());
        lists->addWidget(list);
        m_presetLists[format.Slot] = list;
    }
}

// The switches decide which format buttons are shown. Re-laying out moves the remaining buttons up
// into the freed cells.
void TOutputPage::SetFormatSwitches(const std::array<bool, FormatSwitchCount>& switches)
{
    m_switches = switches;
    LayOut();
}

void TOutputPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TOutputPage::LayOut()
{
    const int pageWidth = width();
    std::array<int, FormatClassCount> shown{};
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
        shown[formatClass] = LayOutFormatButtons(formatClass);
    // Exactly one class with visible formats hides the category row and moves the format area up
    // to SingleClassFormatAreaTop.
    const bool singleClass = std::count_if(shown.begin(), shown.end(), [](int n) { return n > 0; }) == 1;
    LayOutCategoryButtons(shown, singleClass);

    const int areaTop = singleClass ? SingleClassFormatAreaTop : FormatAreaTop;
    RzPageControlToFormat->setGeometry(0, areaTop, pageWidth, std::max(0, height() - areaTop));

    const int listWidth = std::max(0, pageWidth - 2 * PageMargin);
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
    {
        // The presets go below the last row of buttons.
        const int buttonsBottom =
            shown[formatClass] == 0 ? FormatTopMargin : FormatCell(pageWidth, shown[formatClass] - 1).Bottom;
        const TClassPage& classPage = m_classPages[formatClass];
        // With no visible buttons, the caption sits at FormatTopMargin + 5.
        const int labelTop = buttonsBottom + 5;
        classPage.LabelPresets->move(PageMargin, labelTop);
        const int listTop = labelTop + classPage.LabelPresets->height() + CaptionGap;
        // The stack's height is its size hint, taken from its lists; the width spans the page less
        // both margins, never below 0.
        classPage.Lists->setGeometry(PageMargin, listTop, listWidth, classPage.Lists->sizeHint().height());
    }

    LabelOutputDir->move(PageMargin, FolderLabelTop);
    // The Select button keeps to the right edge but never goes left of the margin. The edit box
    // takes the rest less a 6-pixel gap, clamped at 0.
    const int selectLeft = std::max(PageMargin, pageWidth - PageMargin - SelectButtonWidth);
    EditOutputDir->setGeometry(PageMargin, FolderRowTop, std::max(0, selectLeft - 6 - PageMargin),
                               FolderRowHeight);
    // One pixel taller above and below than the edit box, so the two line up.
    ButtonSelectDir->setGeometry(selectLeft, FolderRowTop - 1, SelectButtonWidth, FolderRowHeight + 2);
    // The caption sits just above what it names: the category buttons, or the single class's formats.
    const int namedTop = singleClass ? areaTop + FormatTopMargin : CategoryTop;
    // For a caption 16 high above a top of 100, with CaptionGap 4, the caption lands at y = 80.
    LabelConvertTo->move(PageMargin, namedTop - LabelConvertTo->height() - CaptionGap);
}

int TOutputPage::LayOutFormatButtons(int formatClass)
{
    const int pageWidth = width();
    int shown = 0;
    for (const TFormatInfo& format : ClassFormats(uint8_t(formatClass)))
    {
        // A format with no switch index (negative) always stays hidden.
        const int switchIndex = FormatSwitchIndex(formatClass, format.Index);
        const bool visible = switchIndex >= 0 && m_switches[switchIndex];
        TImageButton* button = m_formatButtons[format.Slot];
        button->setVisible(visible);
        if (!visible)
            continue;
        const TRect cell = FormatCell(pageWidth, shown);
        button->setGeometry(cell.Left, cell.Top, FormatCellWidth, FormatCellHeight);
        ++shown;
    }
    return shown;
}

void TOutputPage::LayOutCategoryButtons(const std::array<int, FormatClassCount>& formatsShown,
                                        bool singleClass)
{
    int shown = 0;
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
        shown += !singleClass && formatsShown[formatClass] > 0 ? 1 : 0;
    // A row too wide for the page is centred instead, so no button is cut at the right edge.
    int left = CategoryLeft;
    // For example, left 50 with two 120-wide buttons on a 280-wide page needs 290 pixels, so left
    // becomes (280 - 240) / 2 = 20.
    if (left + shown * CategoryWidth > width())
        left = std::max(0, (width() - shown * CategoryWidth) / 2);
    for (int formatClass = 0; formatClass < FormatClassCount; ++formatClass)
    {
        TImageButton* button = m_categoryButtons[formatClass];
        const bool visible = !singleClass && formatsShown[formatClass] > 0;
        button->setVisible(visible);
        if (!visible)
            continue;
        button->move(left, CategoryTop);
        left += CategoryWidth;
    }
}

void TOutputPage::ShowOutputSettings()
{
    EditOutputDir->setText(ToQ(m_vars.OutputFileDir));
    // Each Select call also writes its value back into m_vars unchanged. Out-of-range stored
    // values are ignored and leave the earlier checks in place.
    SelectCategory(m_vars.OutputFormatClass);
    SelectFormat(fcAudio, m_vars.OutputAudioFormat);
    SelectFormat(fcVideo, m_vars.OutputVideoFormat);
    SelectFormat(fcDevice, m_vars.OutputDeviceFormat);
    for (const TFormatInfo& format : AllFormats())
    {
        QComboBox* list = m_presetLists[format.Slot];
        const int32_t stored = m_vars.Presets[format.Slot];
        // A stored index outside the list shows no selection (-1), which StoreOutputSettings would
        // write back as -1.
        list->setCurrentIndex(stored >= 0 && stored < list->count() ? stored : -1);
    }
}

void TOutputPage::StoreOutputSettings()
{
    // Stored with a trailing separator, as ButtonSelectDirClick does, so output paths can be
    // appended to it directly.
    m_vars.OutputFileDir = IncludeBackslash(FromQ(EditOutputDir->text()));
    for (const TFormatInfo& format : AllFormats())
        m_vars.Presets[format.Slot] = m_presetLists[format.Slot]->currentIndex();
}

void TOutputPage::SelectCategory(int formatClass)
{
    if (!ValidClass(formatClass))
        return;
    // setChecked does not emit clicked, so this does not call SelectCategory again.
    m_categoryButtons[formatClass]->setChecked(true);
    RzPageControlToFormat->setCurrentIndex(formatClass);
    m_vars.OutputFormatClass = uint8_t(formatClass);
}

void TOutputPage::SelectFormat(int formatClass, int formatIndex)
{
    // The class is checked before the cast to uint8_t, so an out-of-range number cannot wrap into
    // a valid class.
    const TFormatInfo* selected =
        ValidClass(formatClass) ? FindFormat(uint8_t(formatClass), formatIndex) : nullptr;
    if (!selected)
        return;
    m_formatButtons[selected->Slot]->setChecked(true);
    // Brings the chosen format's preset list to the front of its class page; FrontPresetList
    // reports that list.
    m_classPages[formatClass].Lists->setCurrentWidget(m_presetLists[selected->Slot]);
    const auto index = uint8_t(formatIndex);
    switch (formatClass)
    {
    case fcVideo:
        m_vars.OutputVideoFormat = index;
        break;
    case fcDevice:
        m_vars.OutputDeviceFormat = index;
        break;
    default:
        m_vars.OutputAudioFormat = index;
        break;
    }
}

TImageButton* TOutputPage::CategoryButton(int formatClass) const
{
    return ValidClass(formatClass) ? m_categoryButtons[formatClass] : nullptr;
}

QWidget* TOutputPage::ClassPage(int formatClass) const
{
    return ValidClass(formatClass) ? m_classPages[formatClass].Page : nullptr;
}

TImageButton* TOutputPage::FormatButton(int formatClass, int formatIndex) const
{
    const TFormatInfo* format =
        ValidClass(formatClass) ? FindFormat(uint8_t(formatClass), formatIndex) : nullptr;
    return format ? m_formatButtons[format->Slot] : nullptr;
}

QComboBox* TOutputPage::PresetList(int formatClass, int formatIndex) const
{
    const TFormatInfo* format =
        ValidClass(formatClass) ? FindFormat(uint8_t(formatClass), formatIndex) : nullptr;
    return format ? m_presetLists[format->Slot] : nullptr;
}

QComboBox* TOutputPage::FrontPresetList(int formatClass) const
{
    // The list last brought forward by SelectFormat for that class.
    return ValidClass(formatClass)
               ? qobject_cast<QComboBox*>(m_classPages[formatClass].Lists->currentWidget())
               : nullptr;
}

void TOutputPage::ButtonSelectDirClick()
{
    std::string folder = m_vars.OutputFileDir;
    // The browser starts at the stored folder. On cancel, neither the settings nor the edit box
    // change.
    if (!BrowseForFolder(window(), folder, QStringLiteral("Please select a folder")))
        return;
    m_vars.OutputFileDir = IncludeBackslash(folder);
    EditOutputDir->setText(ToQ(m_vars.OutputFileDir));
}

#include "OutputPage.moc"
