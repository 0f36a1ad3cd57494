/*
 * Puts the globals of the settings, port session, terminal and application layers back to their
 * starting values in one call, so that one test's leftovers do not reach the next. Only the
 * settings record comes from the caller.
 */
#include "ProcessStateReset.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"

void ResetProcessState(const SettingsRecord& settings) {
    CurrentSettings = settings;
    SettingsFilePath.clear();

    // Closing comes before the fields are cleared, so ClosePort still finds the session as the
    // test left it.
    ClosePort(Session);
    Session.connected = false;
    Session.portCount = 0;
    for (std::string& name : Session.portNames) {
        name.clear();
    }
    Session.workerStatus = 0;
    Session.receivedLength = 0;
    Session.commandText.clear();
    Session.replyText.clear();
    for (std::string& description : PortDescriptions) {
        description.clear();
    }
    PortRoots = DiscoveryRoots{};

    ResetTransactionState();
    ClearLogEntries(OperationLog);
    CommandLine.clear();
    CommandCursor = 0;
    CommandBlink = CursorBlinkState{};

    CurrentConfigPath.clear();
    DisplayScalePercent = 0;
    ScreenWidth = 0;
    ScreenHeight = 0;
    TooManyPorts = false;
    ClearNoticeFlags();
}
