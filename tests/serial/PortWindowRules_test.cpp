// The rules of the port windows that need no window: captions, SET and OK of the COM port number
// window, SET and the height of the detailed list, the line parameter choices.
#include "serial/PortWindowRules.h"

#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds plain values to the functions that decide what the port windows show and do, then compares
// the captions, actions, flags and heights they return. Selection, port count and connection state
// are passed as arguments, so no port has to be opened. Where a test walks a table of cases, the
// failure message names the case. The last test works on whole settings records and checks that
// changing the line parameters leaves the other settings alone.
struct CaptionCase {
    const char* what;
    const char* port;
    bool connected;
    const char* portNumber;
    const char* portDetails;
};

TEST(PortWindowRules, CaptionsInEachPortState) {
    // A configured port without a connection gets -NC after its name, but NONE stays bare. The two
    // spaces at the end belong to the caption and are compared too.
    const CaptionCase cases[] = {
        {"connected", "COM3", true, "Vexal - COM Port Number (COM3)  ",
         "Vexal - Detailed COM Port List  (COM3)  "},
        {"configured, not connected", "COM3", false, "Vexal - COM Port Number (COM3-NC)  ",
         "Vexal - Detailed COM Port List  (COM3-NC)  "},
        {"no port", "NONE", false, "Vexal - COM Port Number (NONE)  ",
         "Vexal - Detailed COM Port List  (NONE)  "},
        {"two-digit port", "COM12", false, "Vexal - COM Port Number (COM12-NC)  ",
         "Vexal - Detailed COM Port List  (COM12-NC)  "},
    };
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(PortNumberCaption(c.port, c.connected), c.portNumber) << c.what;
        EXPECT_EQ(PortDetailsCaption(c.port, c.connected), c.portDetails) << c.what;
    }
    // While connecting, the status stands in place of the port name. The first caption also loses
    // its title, the detailed one keeps it.
    EXPECT_EQ(PortNumberStatusCaption(kConnectingStatus), "Vexal - ( Connecting Port ... )  ");
    EXPECT_EQ(PortDetailsStatusCaption(kConnectingStatus),
              "Vexal - Detailed COM Port List  ( Connecting Port ... )  ");
}

TEST(PortWindowRules, PortNumberSetAndOk) {
    // The port count is looked at before the selection: with 0 ports even NONE gives NoPorts, not
    // Disconnect.
    EXPECT_EQ(ChoosePortNumberSet(0, "COM3"), PortNumberSetAction::NoPorts);
    EXPECT_EQ(ChoosePortNumberSet(0, "NONE"), PortNumberSetAction::NoPorts);
    EXPECT_EQ(ChoosePortNumberSet(2, "COM3"), PortNumberSetAction::Connect);
    EXPECT_EQ(ChoosePortNumberSet(2, "NONE"), PortNumberSetAction::Disconnect);

    struct OkCase {
        const char* selection;
        const char* comPort;
        bool connected;
        PortNumberOkAction action;
    };
    // While connected, OK asks before it acts: another name leads to a connect, NONE to a
    // disconnect, and the unchanged name just closes the window.
    const OkCase cases[] = {
        {"COM5", "COM3", true, PortNumberOkAction::AskThenConnect},
        {"NONE", "COM3", true, PortNumberOkAction::AskThenDisconnect},
        {"COM3", "COM3", true, PortNumberOkAction::CloseOnly},
        // Without a connection a changed selection is not applied.
        {"COM5", "COM3", false, PortNumberOkAction::CloseOnly},
        {"NONE", "COM3", false, PortNumberOkAction::CloseOnly},
    };
    for (const OkCase& c : cases) {
        EXPECT_EQ(ChoosePortNumberOk(c.selection, c.comPort, c.connected), c.action)
            << c.selection << " / " << c.comPort << " / " << c.connected;
    }

    // SET is off when the selected port is the one already connected. With no connection the same
    // name keeps it on, since SET is then the way to connect.
    EXPECT_TRUE(PortNumberSetEnabled("COM5", "COM3", true));
    EXPECT_FALSE(PortNumberSetEnabled("COM3", "COM3", true));
    EXPECT_TRUE(PortNumberSetEnabled("COM3", "COM3", false));
}

TEST(PortWindowRules, PortDetailsSetState) {
    struct SetCase {
        const char* what;
        int count;
        bool found;
        bool connected;
        const char* name;
        bool enabled;
    };
    // The configured port is COM3 in each case. SET needs a name that is among the present ports
    // and is not the connected one, so COM3 turns from off to on once the connection is gone.
    const SetCase cases[] = {
        {"another present port while connected", 3, true, true, "COM5", true},
        {"the connected port", 3, true, true, "COM3", false},
        {"the configured port, not connected", 3, true, false, "COM3", true},
        {"a name not present", 3, false, false, "COM9", false},
        {"no ports", 0, false, false, "COM3", false},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(PortDetailsSetEnabled(c.count, c.found, c.connected, c.name, "COM3"), c.enabled)
            << c.what;
    }
}

TEST(PortWindowRules, DetailsHeightFollowsTheLastShownRow) {
    // Without rows the height is 90 whatever the second argument is. Otherwise it is that argument
    // plus 53: 76 gives 129 and 1004 gives 1057. The number of rows adds nothing by itself.
    EXPECT_EQ(PortDetailsWindowHeight(0, 0), 90);
    EXPECT_EQ(PortDetailsWindowHeight(0, 500), 90);
    EXPECT_EQ(PortDetailsWindowHeight(1, 76), 129);
    EXPECT_EQ(PortDetailsWindowHeight(30, 1004), 1057);
}

TEST(PortWindowRules, ChoicesMatchWholeTextsWithoutRegardToCase) {
    // The result is the position in the list, or -1 for no match, so reordering a list of choices
    // breaks these checks.
    EXPECT_EQ(FindChoice(kRateChoices, "1200"), 0);
    EXPECT_EQ(FindChoice(kRateChoices, "256000"), 11);
    EXPECT_EQ(FindChoice(kRateChoices, "110"), -1) << "the port takes it, the list does not";
    EXPECT_EQ(FindChoice(kRateChoices, "960"), -1) << "no prefix match";
    // The opposite of the case above: a longer text is not matched by its beginning either.
    EXPECT_EQ(FindChoice(kRateChoices, "96000"), -1);
    EXPECT_EQ(FindChoice(kParityChoices, "even"), 1);
    EXPECT_EQ(FindChoice(kParityChoices, "NONE"), 2);
    EXPECT_EQ(FindChoice(kParityChoices, "Mark"), -1);
    EXPECT_EQ(FindChoice(kStopBitsChoices, "1.5"), 1);
    EXPECT_EQ(FindChoice(kDataBitsChoices, "8"), 3);
    EXPECT_EQ(FindChoice(kDataBitsChoices, ""), -1);
}

TEST(PortWindowRules, LineParametersCompareAndCarryOverAlone) {
    SettingsRecord defaults = DefaultSettingsRecord();
    EXPECT_FALSE(LineParametersDifferFromDefaults(defaults));
    // Each round starts from a fresh copy of the defaults and changes one field through its member
    // pointer, so a comparison that skipped that field would fail here.
    for (const LineParameterField& item : kLineParameterFields) {
        SettingsRecord changed = defaults;
        changed.*item.field = "X";
        EXPECT_TRUE(LineParametersDifferFromDefaults(changed)) << item.defaultValue;
        EXPECT_TRUE(LineParametersDiffer(changed, defaults)) << item.defaultValue;
    }
    SettingsRecord otherPort = defaults;
    otherPort.COM_PORT = "COM9";
    otherPort.MEM[3] = "ID?";
    EXPECT_FALSE(LineParametersDiffer(otherPort, defaults)) << "only the four count";

    // The carry-over takes the four and leaves the port and the function keys of the target.
    SettingsRecord window = defaults;
    window.COM_BPS = "19200";
    window.COM_BITS = "7";
    window.COM_PARITY = "Even";
    window.COM_STOP = "2";
    window.COM_PORT = "COM1";
    // The target differs from the window in its port and in MEM[3]. Copying the whole record would
    // turn COM9 into COM1 and lose "ID?", which the checks below would catch.
    SettingsRecord current = otherPort;
    CarryOverLineParameters(window, current);
    EXPECT_EQ(current.COM_BPS, "19200");
    EXPECT_EQ(current.COM_BITS, "7");
    EXPECT_EQ(current.COM_PARITY, "Even");
    EXPECT_EQ(current.COM_STOP, "2");
    EXPECT_EQ(current.COM_PORT, "COM9");
    EXPECT_EQ(current.MEM[3], "ID?");

    // All four hold carried-over values by now, so the reset has real work to do, and the port
    // must outlast it.
    SetDefaultLineParameters(current);
    EXPECT_FALSE(LineParametersDifferFromDefaults(current));
    EXPECT_EQ(current.COM_PORT, "COM9");
}

} // namespace
