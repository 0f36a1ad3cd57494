// The rules of the three port windows that need no window: their captions, what SET and OK of
// the COM port number window do, when SET of the detailed list is enabled, how high the detailed
// list is, and the line parameter choices of the COM port settings window with the rules that
// compare, show and carry them over. Standard C++ only.
#pragma once

#include "settings/SettingsRecord.h"

#include <array>
#include <string>
#include <string_view>

// The name that stands for no port.
inline constexpr std::string_view kNoPortName = "NONE";

// The port as the captions show it: the name, followed by "-NC" when the port is not connected
// and the name is not "NONE".
std::string CaptionPortText(std::string_view port, bool connected);

// "Vexal - COM Port Number (P)  " with P from CaptionPortText.
std::string PortNumberCaption(std::string_view comPort, bool connected);
// "Vexal - (S)  ": the COM port number window while a status text S is shown.
std::string PortNumberStatusCaption(std::string_view status);
// "Vexal - Detailed COM Port List  (P)  " with P from CaptionPortText.
std::string PortDetailsCaption(std::string_view port, bool connected);
// "Vexal - Detailed COM Port List  (S)  ".
std::string PortDetailsStatusCaption(std::string_view status);

// The status text of both windows while a port is being connected.
inline constexpr std::string_view kConnectingStatus = " Connecting Port ... ";

// What SET of the COM port number window does with the selection.
enum class PortNumberSetAction {
    NoPorts,    // no port present: the error, nothing changes
    Connect,    // a port name: the connect flow
    Disconnect, // "NONE": the port is released and COM_PORT becomes "NONE"
};
PortNumberSetAction ChoosePortNumberSet(int portCount, std::string_view selection);

// What OK of the COM port number window does before it closes. Only a changed selection while a
// port is connected asks first; the answer YES then connects the selected port, or disconnects
// as SET does when "NONE" is selected.
enum class PortNumberOkAction {
    CloseOnly,
    AskThenConnect,
    AskThenDisconnect,
};
PortNumberOkAction ChoosePortNumberOk(std::string_view selection, std::string_view comPort,
                                      bool connected);

// SET of the COM port number window on its tick: enabled when the selection differs from
// COM_PORT or the port is not connected.
bool PortNumberSetEnabled(std::string_view selection, std::string_view comPort, bool connected);

// SET of the detailed list for a name: there are ports, the name is one of them, and it is not
// the port already connected.
bool PortDetailsSetEnabled(int portCount, bool nameFound, bool connected, std::string_view name,
                           std::string_view comPort);

// The outer height of the detailed list in pixels: the bottom edge of the last shown row's
// radio button (client coordinates) + 53, or 90 with no port.
int PortDetailsWindowHeight(int portCount, int lastShownRowBottom);

// The choices of the COM port settings window, in their list order.
inline constexpr std::array<std::string_view, 12> kRateChoices = {
    "1200",  "2400",  "4800",  "9600",   "14400",  "19200",
    "38400", "56000", "57600", "115200", "128000", "256000"};
inline constexpr std::array<std::string_view, 4> kDataBitsChoices = {"5", "6", "7", "8"};
inline constexpr std::array<std::string_view, 3> kParityChoices = {"Odd", "Even", "None"};
inline constexpr std::array<std::string_view, 3> kStopBitsChoices = {"1", "1.5", "2"};

// The four line parameters with their fields and defaults, in the window's order.
struct LineParameterField {
    std::string SettingsRecord::*field;
    std::string_view defaultValue;
};
inline constexpr std::array<LineParameterField, 4> kLineParameterFields = {{
    {&SettingsRecord::COM_BPS, "9600"},
    {&SettingsRecord::COM_BITS, "8"},
    {&SettingsRecord::COM_PARITY, "None"},
    {&SettingsRecord::COM_STOP, "1"},
}};

// The position of the item whose whole text equals value without regard to (ASCII) case; -1
// when no item does.
template <std::size_t N>
int FindChoice(const std::array<std::string_view, N>& items, std::string_view value);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Whether one of the four line parameters of a differs from b's.
bool LineParametersDiffer(const SettingsRecord& a, const SettingsRecord& b);
// Whether one of the four line parameters differs from its default (9600, 8, None, 1).
bool LineParametersDifferFromDefaults(const SettingsRecord& settings);
// The four line parameters of from into into; every other field of into stays.
void CarryOverLineParameters(const SettingsRecord& from, SettingsRecord& into);
// The four line parameters at their defaults; every other field stays.
void SetDefaultLineParameters(SettingsRecord& settings);

template <std::size_t N>
int FindChoice(const std::array<std::string_view, N>& items, std::string_view value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (SameTextIgnoringCase(items[i], value)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
