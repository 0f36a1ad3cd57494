// Arbitrary bit rates through termios2 / BOTHER. Kept apart from <termios.h>, whose definitions
// clash with <asm/termbits.h>, so this header uses plain integers only.
#pragma once

// Sets input and output rate of fd to baudRate (any value) leaving the rest of the line state.
bool SetCustomRate(int fd, int baudRate);
// The output rate the driver reports through termios2; -1 on failure.
int ReadRateTermios2(int fd);
// The input rate the driver reports through termios2; -1 on failure.
int ReadInputRateTermios2(int fd);
