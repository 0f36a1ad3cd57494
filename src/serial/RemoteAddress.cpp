/*
 * Recognises remote port paths by their scheme prefix and takes them apart into host and port.
 * ParseRemoteAddress finds the scheme, has SplitHostPort cut the rest at the colon or the
 * brackets, and then checks the port's range. The pieces stay views into the caller's path until
 * every check has passed; only then are they copied into the result. The scheme table serves both
 * directions, from prefix to kind when parsing and from kind to label when describing.
 */
#include "serial/RemoteAddress.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <string>

namespace {

struct SchemeRow {
    std::string_view prefix;
    RemoteKind kind;
    std::string_view label;
};

constexpr std::array<SchemeRow, 2> kSchemes{{
    {"rfc2217://", RemoteKind::Rfc2217, "RFC 2217"},
    {"tcp://", RemoteKind::RawTcp, "TCP"},
}};

constexpr unsigned long kHighestTcpPort = 65535;

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// True for an empty text, so callers that need at least one character test for that themselves.
bool AllOf(std::string_view text, bool (*test)(char)) {
    for (const char c : text) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

// An IPv6 address as the system reads one (at most eight groups, one "::", an IPv4 tail),
// optionally followed by "%" and the zone of a link-local address (an interface name).
bool IsIpv6Literal(std::string_view host) {
    const size_t percent = host.find('%');
    // Copied because inet_pton needs a terminated string, and cut before "%" because it takes no
    // zone. Without a "%" the position is npos and the whole host is kept.
    const std::string address(host.substr(0, percent));
    if (percent != std::string_view::npos) {
        const std::string_view zone = host.substr(percent + 1);
        if (zone.empty() || !AllOf(zone, IsNameCharacter)) {
            return false;
        }
    }
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool ParsePortNumber(std::string_view text) {
    // Five digits at most keep the value at or below 99999, so the sum cannot overflow. Leading
    // zeros pass: "00080" is read as 80.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value >= 1 && value <= kHighestTcpPort;
}

// The row returned lives in the constant table, so the pointer stays valid; null means the path is
// not remote.
const SchemeRow* SchemeOf(std::string_view path) {
    for (const SchemeRow& row : kSchemes) {
        if (path.starts_with(row.prefix)) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

bool IsRemotePortPath(std::string_view path) {
    return SchemeOf(path) != nullptr;
}

namespace {

// Splits what follows the scheme into host and port; the empty text when it is well formed,
// else what is wrong with it.
std::string_view SplitHostPort(std::string_view rest, std::string_view& host,
                               std::string_view& port) {
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return "no \"]\" after the IPv6 address";
        }
        // For "[::1]:23" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // the port starts at index 6.
        host = rest.substr(1, close - 1);
        if (close + 1 >= rest.size() || rest[close + 1] != ':') {
            return "no \":PORT\" after the IPv6 address";
        }
        port = rest.substr(close + 2);
        if (!IsIpv6Literal(host)) {
            return "no IPv6 address between the brackets (at most eight groups, one \"::\", a "
                   "zone after \"%\")";
        }
        return {};
    }
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return "no \":PORT\" after the host";
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // Any second colon lands in the port part: "fe80::1:23" splits into "fe80" and ":1:23", which
    // is reported as a missing pair of brackets rather than a bad port.
    if (port.find(':') != std::string_view::npos) {
        return "an IPv6 address goes in brackets: [ADDRESS]:PORT";
    }
    if (host.empty()) {
        return "no host before the port";
    }
    if (!AllOf(host, IsNameCharacter)) {
        return "the host holds a character no host name has (letters, digits, \"-\", \".\" and "
               "\"_\" only)";
    }
    return {};
}

} // namespace

bool ParseRemoteAddress(std::string_view path, RemoteAddress& address, std::string* why) {
    const SchemeRow* scheme = SchemeOf(path);
    if (scheme == nullptr) {
        // A path without a remote scheme leaves why untouched, since it is no malformed remote
        // path.
        return false;
    }
    const std::string_view rest = path.substr(scheme->prefix.size());
    std::string_view host;
    std::string_view port;
    std::string_view fault = SplitHostPort(rest, host, port);
    // The port is tested only after a good split, so the first fault found is the one reported.
    if (fault.empty() && !ParsePortNumber(port)) {
        fault = "the port is no number from 1 to 65535";
    }
    if (!fault.empty()) {
        if (why != nullptr) {
            why->assign(fault);
        }
        return false;
    }
    // Written only from here on: a failed parse leaves the caller's address as it was.
    address.kind = scheme->kind;
    address.host.assign(host);
    address.port.assign(port);
    address.hostPort.assign(rest);
    return true;
}

std::string RemoteDescription(const RemoteAddress& address, std::string_view name) {
    std::string_view label;
    // A kind without a row would leave the label empty, and the text would begin with " - ".
    for (const SchemeRow& row : kSchemes) {
        if (row.kind == address.kind) {
            label = row.label;
        }
    }
    std::string text(label);
    text += " - ";
    text += address.hostPort;
    text += " (";
    text += name;
    text += ")";
    return text;
}
