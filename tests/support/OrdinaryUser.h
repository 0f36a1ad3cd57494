// Files and folders of another local user, and steps run as a user who is not root: the way
// tests check what the permission rules refuse even when the suite runs as root.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// The ids of "nobody"; false when the system has no such user.
bool NobodyIds(uid_t& uid, gid_t& gid);

// Runs `step` in a child process as a user who is not root: the test's own user, or "nobody" when
// the test runs as root. The step's result; false when the child could not start or drop root.
bool RunAsOrdinaryUser(const std::function<bool()>& step);

// The uid that RunAsOrdinaryUser runs as (nobody's when root); -1 when there is none.
uid_t OrdinaryUserId();

// Hands folder and everything in it to the user RunAsOrdinaryUser and OrdinaryUserScope act as
// (nothing to do when the test does not run as root). False when it could not.
bool HandToOrdinaryUser(const std::string& folder);

// For the span of the scope the whole process acts as a user who is not root, so that file
// modes hold for it as for a user of Vexal: when the test runs as root its effective ids become
// nobody's (its real and saved ids stay root's, so the scope can end; so do its supplementary
// groups, which a file of mode 0200 or 0600 does not let in); otherwise nothing changes. For window
// tests, where a child process cannot carry the windows on.
class OrdinaryUserScope {
public:
    OrdinaryUserScope();
    ~OrdinaryUserScope();
    OrdinaryUserScope(const OrdinaryUserScope&) = delete;
    OrdinaryUserScope& operator=(const OrdinaryUserScope&) = delete;
    // False when the process still acts as root (no user "nobody", or the ids could not change).
    bool Active() const { return active_; }

private:
    bool active_ = false;
    bool dropped_ = false;
};
