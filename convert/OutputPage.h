#pragma once
// The output page of the conversion wizard: the output folder, the format class ("category"),
// the current format of each class and every format's preset list.
//
// The category and format buttons change the class and the formats in the settings at once; the
// folder and the preset indices change only through StoreOutputSettings (Next) and the folder
// picker. The category buttons, and the format buttons of each class, are a group of checkable
// buttons: the selected one is checked (drawn with its pressed picture), the arrow keys move
// the choice within the group, and Tab stops at the checked one only.
//
// Main thread only.

#include "Editions.h"
#include "PresetCatalogue.h"
#include "globals.h"

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TImageButton;

class TOutputPage : public QWidget
{
    Q_OBJECT
public:
    // Format buttons on a class page: a grid of 62 x 57 cells with margins 5 (top) and 10 (left),
    // 3 pixels between rows and 2 between columns.
    static constexpr int FormatTopMargin = 5;
    static constexpr int FormatLeftMargin = 10;
    static constexpr int FormatCellWidth = 62;
    static constexpr int FormatCellHeight = 57;
    static constexpr int FormatGapY = 3;
    static constexpr int FormatGapX = 2;
    // Category buttons, packed left to right; the class pages lie below them, or higher up when
    // the edition offers one class only (its category buttons are then hidden).
    static constexpr int CategoryTop = 135;
    static constexpr int CategoryLeft = 18;
    static constexpr int CategoryWidth = 171;
    static constexpr int CategoryHeight = 32;
    static constexpr int FormatAreaTop = 172;
    static constexpr int SingleClassFormatAreaTop = 120;

    // `vars` holds the settings the page shows and changes; it must outlive the page.
    explicit TOutputPage(TGlobalVars& vars, QWidget* parent = nullptr);

    // The edition's 24 format switches (edition file order): shows the buttons of the enabled
    // formats, packs them on their class pages and places the category buttons. The layout
    // follows later changes of the page width.
    void SetFormatSwitches(const std::array<bool, FormatSwitchCount>& switches);

    // Shows the stored folder, class, formats and preset indices (each time the page is entered).
    void ShowOutputSettings();
    // Stores the folder (with a trailing separator) and every list's preset index (-1: none).
    void StoreOutputSettings();

    // What a category button does: selects the class and shows its page. No action for a class
    // outside 0..2.
    void SelectCategory(int formatClass);
    // What a format button does: selects the format within its class and brings its preset list
    // to the front; the current class stays. No action outside the catalogue. Hidden formats can
    // be selected too.
    void SelectFormat(int formatClass, int formatIndex);

    // Null outside the catalogue.
    TImageButton* CategoryButton(int formatClass) const;
    QWidget* ClassPage(int formatClass) const;
    TImageButton* FormatButton(int formatClass, int formatIndex) const;
    QComboBox* PresetList(int formatClass, int formatIndex) const;
    // The list in front on the class page; null outside 0..2.
    QComboBox* FrontPresetList(int formatClass) const;

    QLabel* LabelOutputDir = nullptr;
    QLineEdit* EditOutputDir = nullptr;
    QPushButton* ButtonSelectDir = nullptr;
    QLabel* LabelConvertTo = nullptr;
    TImageButton* ButtonToFormatVideo = nullptr;
    TImageButton* ButtonToFormatDevice = nullptr;
    TImageButton* ButtonToFormatAudio = nullptr;
    QStackedWidget* RzPageControlToFormat = nullptr;
    QWidget* TabSheetToFormatVideo = nullptr;
    QWidget* TabSheetToFormatDevice = nullptr;
    QWidget* TabSheetToFormatAudio = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TClassPage
    {
        QWidget* Page = nullptr;
        QLabel* LabelPresets = nullptr;
        QStackedWidget* Lists = nullptr; // the class's preset lists, one in front
    };

    void CreateFolderRow();
    void CreateCategoryButtons();
    void CreateClassPages();
    void FillPresetLists();
    void LayOut();
    // Packs the class's visible format buttons; returns how many are visible.
    int LayOutFormatButtons(int formatClass);
    void LayOutCategoryButtons(const std::array<int, FormatClassCount>& formatsShown, bool singleClass);
    void ButtonSelectDirClick();

    TGlobalVars& m_vars;
    std::array<bool, FormatSwitchCount> m_switches{};
    std::array<TImageButton*, FormatClassCount> m_categoryButtons{};
    std::array<TClassPage, FormatClassCount> m_classPages{};
    std::array<TImageButton*, PresetSlotCount> m_formatButtons{}; // by preset slot
    std::array<QComboBox*, PresetSlotCount> m_presetLists{};      // by preset slot
};
