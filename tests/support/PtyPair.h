// A pseudo-terminal whose master side the test writes and reads; the slave is what the code under
// test opens (through its path or a link to it). The slave starts raw, so the test sees exactly
// the bytes written.
#pragma once

#include <string>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    void send(const std::string& bytes) const;
    // What arrived at the master until no byte came for timeoutMs.
    std::string receive(int timeoutMs = 300) const;
    // Reads until what arrived ends with end (at most timeoutMs in all); true when it did.
    bool receiveUntil(const std::string& end, std::string& bytes, int timeoutMs) const;
    // Closes the master: to the slave's holder, the device vanished.
    void hangUp();

private:
    int master_ = -1;
    std::string slavePath_;
};
