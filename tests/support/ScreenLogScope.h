// The terminal screen's exchange log (vexal --exchange-log) opened on a file for the span of a
// test, closed again however the test ends.
#pragma once

#include "terminal/TerminalGlobals.h"

#include <string>

class ScreenLogScope {
public:
    explicit ScreenLogScope(const std::string& path)
        : opened_(ScreenExchangeLog.Open(path, error_)) {}
    ~ScreenLogScope() { ScreenExchangeLog.Close(); }
    ScreenLogScope(const ScreenLogScope&) = delete;
    ScreenLogScope& operator=(const ScreenLogScope&) = delete;

    bool Opened() const { return opened_; }
    const std::string& Error() const { return error_; }

private:
    std::string error_;
    bool opened_;
};
