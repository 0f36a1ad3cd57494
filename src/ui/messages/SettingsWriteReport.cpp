/*
 * Turns the outcome of a settings write into a yes or no for the calling window, with one error
 * box for a run of failures. ReportSettingsFileWrite packs its arguments into a ChoiceResult and
 * goes through ReportSettingWrite, so both share FailureShown: a failure reported by one silences
 * the next from the other, and a success from either allows the box again. The warning about
 * unreadable defaults stands outside this state and appears at each call.
 */
#include "ui/messages/SettingsWriteReport.h"

#include "settings/SettingsGlobals.h"
#include "ui/messages/MessageDialogs.h"

namespace {

// Raised by the box, lowered by the next write that succeeds.
bool FailureShown = false;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void ShowWriteFailure(const std::string& reason) {
    // An empty reason gets a general phrase, so the brackets in the box are not left empty.
    const QString why =
        reason.empty() ? QStringLiteral("the file could not be written") : Q(reason);
    ShowStockMessage(QStringLiteral("The settings file cannot be written:\n") +
                         Q(SettingsFilePath) + QStringLiteral("\n(") + why +
                         QStringLiteral(")\n\nThe change holds until Vexal ends; it is not "
                                        "saved in the file."),
                     QStringLiteral("Vexal : Error"), StockIcon::Error);
}

} // namespace

void ReportDefaultsWrittenButUnreadable(const std::string& reason) {
    const QString why = reason.empty() ? QStringLiteral("the file could not be read") : Q(reason);
    ShowStockMessage(QStringLiteral("The default settings are written to the settings file:\n") +
                         Q(SettingsFilePath) +
                         QStringLiteral("\nand are in force, but the file cannot be read (") + why +
                         QStringLiteral("): changes made now are not saved in it."),
                     QStringLiteral("Vexal : Warning"), StockIcon::Warning);
}

bool ReportSettingWrite(const ChoiceResult& result) {
    switch (result.code) {
    case ChoiceWrite::Written:
        FailureShown = false;
        return true;
    // FailureShown stays as it is: a missing key neither opens the box nor allows it again.
    case ChoiceWrite::KeyMissing:
        return false;
    case ChoiceWrite::WriteFailed:
        break;
    }
    // The outcomes failed, failed, written, failed open two boxes, for the first and the last.
    if (!FailureShown) {
        // Raised before the box opens: the box runs a nested loop in which other windows' ticks
        // may write and fail again.
        FailureShown = true;
        ShowWriteFailure(result.reason);
    }
    return false;
}

bool ReportSettingsFileWrite(bool written, const std::string& reason) {
    ChoiceResult result;
    result.code = written ? ChoiceWrite::Written : ChoiceWrite::WriteFailed;
    result.reason = reason;
    return ReportSettingWrite(result);
}

bool SettingsWriteFailureShown() {
    return FailureShown;
}

// Lets the next failure open the box although no write has succeeded.
void ResetSettingsWriteReport() {
    FailureShown = false;
}
