/* The anchor of the Enter figure: the least a program can do between a Return key and its reply
 * drawn, with the terminal screen's exchange rules and nothing else. An Xlib window (no toolkit)
 * takes Return; a thread started for the exchange purges the port, writes "ID?" and CR, reads
 * until no byte came for the 12 ms read interval, waits the 50 ms pause and wakes the main
 * thread (eventfd), which draws the reply as one line of text and flushes. The device is opened
 * raw at 115200, as bench/send/exchange_loop.c opens it.
 *
 *     enter_anchor DEVICE
 *
 * The window is named "Enter anchor"; each reply is drawn one line lower, so that every press
 * changes pixels. Runs until killed. Figures only: bench/terminal/measure_keys.py --anchor. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kReadIntervalMs = 12, kPauseMs = 50, kWidth = 640, kHeight = 600, kLine = 18 };

static int device = -1;
static int wake = -1;
static char reply[4096];
static size_t replyLength;

static void *Exchange(void *unused) {
    (void)unused;
    tcflush(device, TCIFLUSH);
    static const char command[] = "ID?\r";
    replyLength = 0;
    if (write(device, command, sizeof command - 1) < 0) {
        perror("write"); /* no reply comes: the read below waits out its second */
    }
    struct pollfd in = {device, POLLIN, 0};
    int timeout = 1000; /* the first byte */
    while (poll(&in, 1, timeout) > 0 && replyLength < sizeof reply) {
        const ssize_t n = read(device, reply + replyLength, sizeof reply - replyLength);
        if (n <= 0) {
            break;
        }
        replyLength += (size_t)n;
        timeout = kReadIntervalMs;
    }
    const struct timespec pause = {0, kPauseMs * 1000000L};
    nanosleep(&pause, NULL);
    const uint64_t one = 1;
    if (write(wake, &one, sizeof one) < 0) {
        perror("eventfd");
    }
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: enter_anchor DEVICE\n");
        return 2;
    }
    device = open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device < 0) {
        perror(argv[1]);
        return 1;
    }
    struct termios state;
    tcgetattr(device, &state);
    cfmakeraw(&state);
    cfsetspeed(&state, B115200);
    tcsetattr(device, TCSANOW, &state);
    wake = eventfd(0, EFD_CLOEXEC);

    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "enter_anchor: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth,
                                        kHeight, 0, BlackPixel(display, screen),
                                        WhitePixel(display, screen));
    XStoreName(display, window, "Enter anchor");
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, NULL);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XSetBackground(display, gc, WhitePixel(display, screen));
    XFlush(display);

    pthread_t worker;
    int busy = 0;
    int row = 0;
    struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && !busy &&
                XLookupKeysym(&event.xkey, 0) == XK_Return) {
                busy = pthread_create(&worker, NULL, Exchange, NULL) == 0;
            }
        }
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count;
            if (read(wake, &count, sizeof count) == sizeof count && busy) {
                pthread_join(worker, NULL);
                busy = 0;
                size_t length = replyLength;
                while (length > 0 && (reply[length - 1] == '\r' || reply[length - 1] == '\n')) {
                    --length;
                }
                const int y = kLine * (1 + row % (kHeight / kLine - 1));
                XDrawImageString(display, window, gc, 8, y, reply, (int)length);
                XFlush(display);
                ++row;
            }
        }
    }
}
