/*
 * Turns port names, connection state and line parameter texts into captions, button decisions and
 * a window height, keeping no state between calls. The window captions are put together by Framed.
 * The four line parameter functions at the end walk kLineParameterFields, so a row added there is
 * compared, copied and reset alike.
 */
#include "serial/PortWindowRules.h"

namespace {

constexpr int kDetailsHeightBelowLastRow = 53;
constexpr int kDetailsHeightWithoutPorts = 90;

// Only A to Z change; bytes of a UTF-8 sequence pass through untouched, whatever the locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The head must bring the opening parenthesis, since only the closing one and two blanks are added
// here: "Vexal - (" and "Busy" give "Vexal - (Busy)  ".
std::string Framed(std::string_view head, std::string_view inner) {
    std::string text(head);
    text += inner;
    text += ")  ";
    return text;
}

} // namespace

std::string CaptionPortText(std::string_view port, bool connected) {
    std::string text(port);
    if (!connected && port != kNoPortName) {
        text += "-NC";
    }
    return text;
}

std::string PortNumberCaption(std::string_view comPort, bool connected) {
    return Framed("Vexal - COM Port Number (", CaptionPortText(comPort, connected));
}

std::string PortNumberStatusCaption(std::string_view status) {
    return Framed("Vexal - (", status);
}

std::string PortDetailsCaption(std::string_view port, bool connected) {
    return Framed("Vexal - Detailed COM Port List  (", CaptionPortText(port, connected));
}

std::string PortDetailsStatusCaption(std::string_view status) {
    return Framed("Vexal - Detailed COM Port List  (", status);
}

PortNumberSetAction ChoosePortNumberSet(int portCount, std::string_view selection) {
    // Tested first, so an empty port list gives NoPorts even when "NONE" is selected.
    if (portCount == 0) {
        return PortNumberSetAction::NoPorts;
    }
    return selection == kNoPortName ? PortNumberSetAction::Disconnect
                                    : PortNumberSetAction::Connect;
}

PortNumberOkAction ChoosePortNumberOk(std::string_view selection, std::string_view comPort,
                                      bool connected) {
    if (selection == comPort || !connected) {
        return PortNumberOkAction::CloseOnly;
    }
    // "NONE" is never a port name: connecting it could only fail and reopen the old port.
    return selection == kNoPortName ? PortNumberOkAction::AskThenDisconnect
                                    : PortNumberOkAction::AskThenConnect;
}

bool PortNumberSetEnabled(std::string_view selection, std::string_view comPort, bool connected) {
    // A selection equal to COM_PORT stays enabled while disconnected, so the same port can be
    // tried again.
    return selection != comPort || !connected;
}

bool PortDetailsSetEnabled(int portCount, bool nameFound, bool connected, std::string_view name,
                           std::string_view comPort) {
    return portCount != 0 && nameFound && (!connected || name != comPort);
}

int PortDetailsWindowHeight(int portCount, int lastShownRowBottom) {
    // A last row ending at 200 gives 253; without ports lastShownRowBottom is ignored.
    return portCount >= 1 ? lastShownRowBottom + kDetailsHeightBelowLastRow
                          : kDetailsHeightWithoutPorts;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths keep the index into b within range below.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool LineParametersDiffer(const SettingsRecord& a, const SettingsRecord& b) {
    for (const LineParameterField& item : kLineParameterFields) {
        // The texts are compared exactly: "none" and "None" differ here, although FindChoice takes
        // them as the same item.
        if (a.*item.field != b.*item.field) {
            return true;
        }
    }
    return false;
}

bool LineParametersDifferFromDefaults(const SettingsRecord& settings) {
    for (const LineParameterField& item : kLineParameterFields) {
        // An empty text also counts as different, as no default is empty.
        if (settings.*item.field != item.defaultValue) {
            return true;
        }
    }
    return false;
}

void CarryOverLineParameters(const SettingsRecord& from, SettingsRecord& into) {
    for (const LineParameterField& item : kLineParameterFields) {
        into.*item.field = from.*item.field;
    }
}

// Afterwards LineParametersDifferFromDefaults gives false for the same record.
void SetDefaultLineParameters(SettingsRecord& settings) {
    for (const LineParameterField& item : kLineParameterFields) {
        settings.*item.field = std::string(item.defaultValue);
    }
}
