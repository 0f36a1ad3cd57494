/*
 * Expands the flag list twice, into the bool definitions and into a table of names and addresses,
 * so a flag added to the list is defined and cleared without an edit here. The three window-wide
 * raise functions name their flags by hand, set them first and then wake the tick through the
 * installed hook.
 */
#include "state/NoticeFlags.h"

#include <atomic>

#define NOTICE_FLAG(name) bool name = false;
#include "state/NoticeFlagList.h"
#undef NOTICE_FLAG

int FunctionKeyIndex = 0;

const NoticeFlagEntry kNoticeFlags[] = {
#define NOTICE_FLAG(name) {#name, &name},
#include "state/NoticeFlagList.h"
#undef NOTICE_FLAG
};
const int kNoticeFlagCount = static_cast<int>(sizeof kNoticeFlags / sizeof kNoticeFlags[0]);

void RaiseWindowRefreshRequests() {
    PortNumberRefreshRequest = true;
    FunctionKeyTableRefreshRequest = true;
    CommandFormatRefreshRequest = true;
    PortDetailsRefreshRequest = true;
    ScreenOptionRefreshRequest = true;
    MainOptionRefreshRequest = true;
    TerminalRefreshRequest = true;
    MainRefreshRequest = true;
    WakeNoticeTick();
}

void RaisePortViewRefreshRequests() {
    PortNumberRefreshRequest = true;
    PortDetailsRefreshRequest = true;
    CommandFormatRefreshRequest = true;
    TerminalRefreshRequest = true;
    MainRefreshRequest = true;
    WakeNoticeTick();
}

void RaiseWindowCloseRequests() {
    PortNumberCloseRequest = true;
    FunctionKeyTableCloseRequest = true;
    CommandFormatCloseRequest = true;
    PortDetailsCloseRequest = true;
    ScreenOptionCloseRequest = true;
    MainOptionCloseRequest = true;
    TerminalCloseRequest = true;
    TerminalResetRequest = true;
    MainRefreshRequest = true;
    WakeNoticeTick();
}

// Wakes nothing: lowered flags leave no work for the tick.
void ClearNoticeFlags() {
    for (const NoticeFlagEntry& entry : kNoticeFlags) {
        *entry.flag = false;
    }
    FunctionKeyIndex = 0;
}

namespace {
std::atomic<void (*)()> noticeWakeHook{nullptr};
} // namespace

// One load serves both the test and the call, so a hook removed in between cannot cause a call
// through null; the old hook may still run once after its removal.
void WakeNoticeTick() {
    if (void (*hook)() = noticeWakeHook.load()) {
        hook();
    }
}

void SetNoticeWakeHook(void (*hook)()) {
    noticeWakeHook.store(hook);
}

void RaiseNotice(bool& flag) {
    flag = true;
    WakeNoticeTick();
}
