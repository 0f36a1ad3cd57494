#include "ui/TerminalScreenGlobals.h"

bool TerminalSendRequest = false;
bool FunctionKeyRequest = false;
int FunctionKeyIndex = 0;
bool FunctionKeyAppend = false;
bool TerminalEnterRequest = false;
bool FunctionKeyTableOpenRequest = false;
bool ScreenOptionOpenRequest = false;
QRect TerminalWindowRect;

void ClearTerminalScreenGlobals() {
    TerminalSendRequest = false;
    FunctionKeyRequest = false;
    FunctionKeyIndex = 0;
    FunctionKeyAppend = false;
    TerminalEnterRequest = false;
    FunctionKeyTableOpenRequest = false;
    ScreenOptionOpenRequest = false;
    TerminalWindowRect = QRect();
}
