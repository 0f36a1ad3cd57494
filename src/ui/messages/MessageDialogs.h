// The message operations of the whole program. Each builds one modal message window, shows it
// and disposes of it before it returns; all run on the user-interface thread.
//
// A message is one line (first text only) or two lines (second and third text, first empty).
// Title suffixes the program uses: ": Error", ": Information", ": Confirmation", ": Warning".
#pragma once

#include <QString>

class QWidget;

// Error message with the warning picture; caption "Vexal" + " " + suffix + three blanks.
void ShowErrorBox(QString titleSuffix, QString first, QString second, QString third);
// Information with one OK button; caption "Vexal" + " " + suffix.
void ShowInfoBox(QString titleSuffix, QString first, QString second, QString third);
// A question with OK and CANCEL: true only when OK was pressed (or Enter on it).
bool AskOkCancel(QString titleSuffix, QString first, QString second, QString third);
// A short notice that closes by itself after two seconds; the user cannot close it earlier.
// Returns when it has closed.
void ShowTimedInfo(QString message);

// The stock one-button message box, for the few places that do not use the windows above.
enum class StockIcon { None, Information, Warning, Error };
void ShowStockMessage(const QString& text, const QString& caption = QStringLiteral("Vexal"),
                      StockIcon icon = StockIcon::None, QWidget* owner = nullptr);
