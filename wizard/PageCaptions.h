#pragma once
// The heading and the navigation captions of each wizard page.

#include <QString>

// The pages in their fixed order in the page area.
enum TWizardPage { tsMode, tsStep1, tsStep2, tsStep3, tsStep4, tsStep5, tsStep6, tsStep7 };

struct TPageCaptions
{
    QString Title;
    QString Next;
    bool NextEnabled = true;
    bool BackEnabled = false;
    QString Exit;
};

// `editionName` goes into the mode page's heading. The Back caption is always "Back".
TPageCaptions PageCaptions(TWizardPage page, bool downloadMode, bool joinMode, const QString& editionName);
