// Which remote lines of the port table are present. A line counts as present (and is listed) from
// the start, and nothing connects to it to find out: every connection makes the server open its
// device, which raises DTR and RTS (a board that resets on DTR would reset) and may throw off
// the client connected. Only once a connection to it failed or dropped is the line absent; then
// it is checked, at most once every 2 s, until a check connects, and present again from there
// (the reconnect offer). The line in use is present while its connection lives. Lines are kept
// by address, so two table lines naming one server share one answer and one check. Checks run
// side by side, each with its own time limit, on threads of their own; discovery only reads the
// answers, so it makes no network traffic and never waits on the network. A change of an answer
// is announced by a counter, an eventfd and an optional hook, so an idle program need not poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Time between the starts of two checks of a line that is absent.
inline constexpr int kRemoteCheckIntervalMs = 2000;
// How long one check waits for its name look-up and connection.
inline constexpr int kRemoteCheckLimitMs = 1000;

// The remote lines to follow (port-table paths "rfc2217://..." and "tcp://..."), replacing the
// last set; a line kept keeps its answer. Starts the checking thread the first time.
void WatchRemoteLines(const std::vector<std::string>& paths);
// The answer for a line; false for a line not watched.
bool RemoteLinePresent(const std::string& path);
// Checks every watched line not in use now, side by side, and waits at most limitMs for all of
// them to answer (vexal-send --list --check). False at the limit.
bool CheckRemoteLines(int limitMs);
// Grows with every change of an answer.
uint64_t RemotePresenceGeneration();
// Readable (non-blocking eventfd) after a change of an answer; read it to rearm. -1 when none.
int RemotePresenceEventFd();
// Waits until every watched line has an answer, at most limitMs. False at the limit.
bool AwaitRemoteAnswers(int limitMs);

// The port layer's notes about the line it opens. Opening: no check of the line starts from
// now on (one under way is waited for briefly, so it does not take the server's only
// connection). Connected: the line answered; its connection (fd) is watched for a hang-up.
// Failed: the connection could not be made; the line is absent and checked from now on.
// Released: the answer is whether the connection was alive at the end; checked from now on
// when it was not.
void NoteRemoteOpening(const std::string& path);
void NoteRemoteConnected(const std::string& path, int fd);
void NoteRemoteFailed(const std::string& path);
void NoteRemoteReleased(const std::string& path);
