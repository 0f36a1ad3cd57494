// Port-table paths that name a port on another machine: "rfc2217://HOST:PORT" (a Telnet
// COM-PORT-OPTION server such as ser2net: the line parameters travel to it) and "tcp://HOST:PORT"
// (raw bytes; the line stays as the server has it). HOST is a name, an IPv4 address, or an IPv6
// address in brackets, a link-local one with its zone ("[fe80::1%eth0]").
#pragma once

#include <string>
#include <string_view>

enum class RemoteKind { Rfc2217, RawTcp };

struct RemoteAddress {
    RemoteKind kind = RemoteKind::RawTcp;
    std::string host; // without the brackets of an IPv6 address (with its zone)
    std::string port; // decimal, 1 to 65535
    // "HOST:PORT" as the line writes it (brackets kept), for descriptions and messages.
    std::string hostPort;
};

// Whether a path starts with one of the two remote schemes; such a path never names a device.
bool IsRemotePortPath(std::string_view path);
// Splits a remote path; false for anything else or a malformed one (no host, no port or one out
// of range, an unbracketed IPv6 address or one that is no IPv6 address, anything after the
// port). why, when given, receives what is wrong with a remote path ("no port after the host").
bool ParseRemoteAddress(std::string_view path, RemoteAddress& address, std::string* why = nullptr);
// The discovery text of a remote port: "RFC 2217 - HOST:PORT (COMn)" or "TCP - HOST:PORT (COMn)".
std::string RemoteDescription(const RemoteAddress& address, std::string_view name);
