// Files and folders of another local user, and steps run as a user who is not root: the way
// tests check what the permission rules refuse even when the suite runs as root.
#pragma once

#include <functional>
#include <sys/types.h>

// The ids of "nobody"; false when the system has no such user.
bool NobodyIds(uid_t& uid, gid_t& gid);

// Runs `step` in a child process as a user who is not root: the test's own user, or "nobody" when
// the test runs as root. The step's result; false when the child could not start or drop root.
bool RunAsOrdinaryUser(const std::function<bool()>& step);

// The uid that RunAsOrdinaryUser runs as (nobody's when root); -1 when there is none.
uid_t OrdinaryUserId();
