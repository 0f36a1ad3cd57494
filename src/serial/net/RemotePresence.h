// Which remote lines of the port table are present: a line counts as present while its server
// took a connection at the last check, and the line in use while its connection lives. The
// checks run on a thread of their own (non-blocking connect and close, at most one every 2 s a
// line, never for the line in use); discovery only reads their last answers, so it makes no
// network traffic and never waits on the network. A change of an answer is announced by a
// counter, an eventfd and an optional hook, so an idle program need not poll for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Time between the starts of two checks of one line.
inline constexpr int kRemoteCheckIntervalMs = 2000;
// How long one check waits for its connection.
inline constexpr int kRemoteCheckLimitMs = 1000;

// The remote lines to check (port-table paths "rfc2217://..." and "tcp://..."), replacing the
// last set; a line kept keeps its answer. Starts the checking thread the first time.
void WatchRemoteLines(const std::vector<std::string>& paths);
// The last answer for a line; false for a line not watched or not answered yet.
bool RemoteLinePresent(const std::string& path);
// Grows with every change of an answer.
uint64_t RemotePresenceGeneration();
// Readable (non-blocking eventfd) after a change of an answer; read it to rearm. -1 when none.
int RemotePresenceEventFd();
// Called on the checking thread after a change of an answer, with the checker's lock held: it
// must not call the functions of this file. Empty removes it.
void SetRemotePresenceHook(std::function<void()> hook);
// Waits until every watched line has a first answer, at most limitMs. False at the limit.
bool AwaitRemoteAnswers(int limitMs);

// The port layer's notes about the line it holds. Opening: no check of the line starts from
// now on (one under way is waited for briefly, so it does not take the server's only
// connection). Connected: its connection (fd) is watched for a hang-up instead of checked.
// Released: checks resume, the first after the usual interval; the answer meanwhile is whether
// the connection was alive at the end.
void NoteRemoteOpening(const std::string& path);
void NoteRemoteConnected(const std::string& path, int fd);
void NoteRemoteReleased(const std::string& path);
