/*
 * Maps each wizard page to its heading, its Next caption, whether Next and Back are enabled, and
 * its Exit caption. The result depends only on the page, the download and join modes, and the
 * edition name; nothing is stored.
 */
#include "PageCaptions.h"

TPageCaptions PageCaptions(TWizardPage page, bool downloadMode, bool joinMode, const QString& editionName)
{
    const QString next = QStringLiteral("Next");
    const QString exit = QStringLiteral("Exit");
    const QString cancel = QStringLiteral("Cancel");
    const QString finish = QStringLiteral("Finish");
    switch (page)
    {
    case tsMode:
    {
        QString title = QStringLiteral("Welcome to %s! What do you want to do?");
        // Every "%s" in the mode page's heading becomes the edition name.
        return {title.replace(QStringLiteral("%s"), editionName), next, true, false, exit};
    }
    case tsStep1:
        return {QStringLiteral("Select the videos you want to convert. Use \"Move Up\" and \"Move Down\" to change "
                               "the order."),
                next, true, downloadMode, downloadMode ? cancel : exit};
    case tsStep2:
        return {QStringLiteral("Select an output mode and specify a path for the output files."),
                joinMode ? QStringLiteral("Join Now") : QStringLiteral("Convert"), true, true, cancel};
    case tsStep3:
        return {QStringLiteral("Conversion information."), next, false, false, cancel};
    case tsStep4:
        return {QStringLiteral("The conversion is finished."), finish, true, false, exit};
    case tsStep5:
        return {QStringLiteral("Copy a YouTube link from your browser address bar and Paste here"),
                QStringLiteral("Download"), true, true, cancel};
    case tsStep6:
        return {QStringLiteral("Downloading information."), next, false, false, cancel};
    case tsStep7:
        // The last page falls through to the final return, which also serves any value outside the
        // enum.
        break;
    }
    return {QStringLiteral("The downloading is finished."), finish, true, false, exit};
}
