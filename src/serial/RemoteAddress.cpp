#include "RemoteAddress.h"

#include <array>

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

bool IsIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

bool AllOf(std::string_view text, bool (*test)(char)) {
    for (const char c : text) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

bool ParsePortNumber(std::string_view text) {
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

bool ParseRemoteAddress(std::string_view path, RemoteAddress& address) {
    const SchemeRow* scheme = SchemeOf(path);
    if (scheme == nullptr) {
        return false;
    }
    const std::string_view rest = path.substr(scheme->prefix.size());
    std::string_view host;
    std::string_view port;
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            return false;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        if (host.find(':') == std::string_view::npos || !AllOf(host, IsIpv6Character)) {
            return false;
        }
    } else {
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!AllOf(host, IsNameCharacter)) {
            return false;
        }
    }
    if (host.empty() || !ParsePortNumber(port)) {
        return false;
    }
    address.kind = scheme->kind;
    address.host.assign(host);
    address.port.assign(port);
    address.hostPort.assign(rest);
    return true;
}

std::string RemoteDescription(const RemoteAddress& address, std::string_view name) {
    std::string_view label;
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
