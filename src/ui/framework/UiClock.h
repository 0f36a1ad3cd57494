// The fixed waits of the windows (the two-second splash and notice, the connect pauses) are
// taken through this one seam, so that a test can shorten them in code. The program never
// changes it: it runs at real speed.
#pragma once

// The wait in milliseconds to use for a fixed wait of ms: ms divided by the divisor in force,
// at least 1 ms for any positive wait.
int FixedWaitMs(int ms);

// 1 is real speed (the default); 10 makes every fixed wait ten times shorter.
void SetFixedWaitDivisor(int divisor);
int FixedWaitDivisor();

// Blocks the calling thread for FixedWaitMs(ms), without serving events (as a plain sleep of
// the user-interface thread does).
void SleepFixedMs(int ms);

// Sets a divisor for the life of the object and puts the previous one back after.
class ScopedFixedWaitDivisor {
public:
    explicit ScopedFixedWaitDivisor(int divisor);
    ~ScopedFixedWaitDivisor();
    ScopedFixedWaitDivisor(const ScopedFixedWaitDivisor&) = delete;
    ScopedFixedWaitDivisor& operator=(const ScopedFixedWaitDivisor&) = delete;

private:
    int previous_;
};
