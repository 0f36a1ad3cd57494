// Times a key press from outside the program that takes it: the key goes in through XTEST, as
// a keyboard's would, and the answer is the X server's DAMAGE report of the window's pixels the
// program changed in answer. For each press it prints one line
//   press N: first F us, drawn D us, main M us, all A us, xserver X us, written W bytes
// F: from the press to the first damage in the area, D: to the last damage of that burst (the
// repaint ends when no more damage follows within the quiet time), M and A: CPU of the
// program's main thread and of all its threads from the press until the burst is over, X: the X
// server's CPU over the same span, W: bytes the program wrote (all descriptors, the X socket
// among them). Figures, never assertions.
//
//   xkeytime --window ID --key KEYSYM [--area X,Y,W,H] [--count N] [--gap MS] [--quiet MS]
//            [--timeout MS] [--pid PID] [--xpid PID]
//     --window ID     the top-level window (xdotool search ...), decimal or 0x hex
//     --key KEYSYM    the key to press and release, as X names it (Return, Up, Down, ...);
//                     several keys separated by commas are pressed in turn, one per press
//     --area X,Y,W,H  the part of the window whose damage counts (default: all of it)
//     --count N       presses (default 20)
//     --gap MS        pause between the end of one burst and the next press (default 150)
//     --quiet MS      a burst is over after this long without damage in the area (default 20)
//     --timeout MS    give up on a press after this long (default 3000)
//     --pid PID       the program whose CPU and writes are counted
//     --xpid PID      the X server whose CPU is counted
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long NowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// Run time of one thread in nanoseconds (first field of its schedstat).
static long long ThreadNs(int pid, int tid) {
    char path[96];
    snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", pid, tid);
    FILE* f = fopen(path, "r");
    long long ns = 0;
    if (f != NULL) {
        if (fscanf(f, "%lld", &ns) != 1) {
            ns = 0;
        }
        fclose(f);
    }
    return ns;
}

// Run time of all threads of a process in nanoseconds.
static long long ProcessNs(int pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR* dir = opendir(path);
    long long sum = 0;
    if (dir == NULL) {
        return 0;
    }
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        const int tid = atoi(entry->d_name);
        if (tid > 0) {
            sum += ThreadNs(pid, tid);
        }
    }
    closedir(dir);
    return sum;
}

// Bytes the process has written ("wchar" of /proc/PID/io).
static long long WrittenBytes(int pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/io", pid);
    FILE* f = fopen(path, "r");
    long long bytes = 0;
    if (f != NULL) {
        char line[128];
        while (fgets(line, sizeof line, f) != NULL) {
            if (sscanf(line, "wchar: %lld", &bytes) == 1) {
                break;
            }
        }
        fclose(f);
    }
    return bytes;
}

static int Intersects(const XRectangle* a, int x, int y, int w, int h) {
    return a->x < x + w && x < a->x + a->width && a->y < y + h && y < a->y + a->height;
}

// Waits up to timeoutUs for an event of the display; 1 when one is queued.
static int WaitForEvent(Display* display, long long timeoutUs) {
    if (XPending(display) > 0) {
        return 1;
    }
    if (timeoutUs <= 0) {
        return 0;
    }
    struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
    const int ms = (int)((timeoutUs + 999) / 1000);
    if (poll(&p, 1, ms) <= 0) {
        return 0;
    }
    return XPending(display) > 0;
}

static void Usage(void) {
    fprintf(stderr, "usage: xkeytime --window ID --key KEYSYM[,KEYSYM...] [--area X,Y,W,H] "
                    "[--count N] [--gap MS] [--quiet MS] [--timeout MS] [--pid PID] "
                    "[--xpid PID]\n");
    exit(2);
}

int main(int argc, char** argv) {
    Window window = 0;
    char* keys = NULL;
    int ax = 0, ay = 0, aw = 1 << 15, ah = 1 << 15;
    int count = 20, gapMs = 150, quietMs = 20, timeoutMs = 3000, pid = 0, xpid = 0;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (i + 1 >= argc) {
            Usage();
        }
        const char* value = argv[++i];
        if (strcmp(option, "--window") == 0) {
            window = (Window)strtoul(value, NULL, 0);
        } else if (strcmp(option, "--key") == 0) {
            keys = strdup(value);
        } else if (strcmp(option, "--area") == 0) {
            if (sscanf(value, "%d,%d,%d,%d", &ax, &ay, &aw, &ah) != 4) {
                Usage();
            }
        } else if (strcmp(option, "--count") == 0) {
            count = atoi(value);
        } else if (strcmp(option, "--gap") == 0) {
            gapMs = atoi(value);
        } else if (strcmp(option, "--quiet") == 0) {
            quietMs = atoi(value);
        } else if (strcmp(option, "--timeout") == 0) {
            timeoutMs = atoi(value);
        } else if (strcmp(option, "--pid") == 0) {
            pid = atoi(value);
        } else if (strcmp(option, "--xpid") == 0) {
            xpid = atoi(value);
        } else {
            Usage();
        }
    }
    if (window == 0 || keys == NULL || count <= 0) {
        Usage();
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xkeytime: cannot open the display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
        !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
        fprintf(stderr, "xkeytime: the X server lacks DAMAGE or XTEST\n");
        return 1;
    }
    KeyCode codes[16];
    int keyCount = 0;
    for (char* name = strtok(keys, ","); name != NULL && keyCount < 16; name = strtok(NULL, ",")) {
        const KeySym sym = XStringToKeysym(name);
        codes[keyCount] = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (codes[keyCount] == 0) {
            fprintf(stderr, "xkeytime: no key %s\n", name);
            return 1;
        }
        ++keyCount;
    }
    // Every drawing into the window is reported with its rectangle.
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);

    for (int n = 1; n <= count; ++n) {
        // Nothing left over from before: drawing that is not an answer to this press.
        while (WaitForEvent(display, 0)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        const long long cpu0 = pid ? ThreadNs(pid, pid) : 0;
        const long long all0 = pid ? ProcessNs(pid) : 0;
        const long long x0 = xpid ? ProcessNs(xpid) : 0;
        const long long w0 = pid ? WrittenBytes(pid) : 0;
        const KeyCode code = codes[(n - 1) % keyCount];
        const long long start = NowUs();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        long long first = 0, last = 0;
        const long long giveUp = start + (long long)timeoutMs * 1000;
        for (;;) {
            const long long now = NowUs();
            const long long until = last != 0 ? last + (long long)quietMs * 1000 : giveUp;
            if (now >= until || !WaitForEvent(display, until - now)) {
                if (NowUs() >= until) {
                    break;
                }
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify) {
                continue;
            }
            const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
            if (Intersects(&notify->area, ax, ay, aw, ah)) {
                last = NowUs();
                if (first == 0) {
                    first = last;
                }
            }
        }
        const long long cpu1 = pid ? ThreadNs(pid, pid) : 0;
        const long long all1 = pid ? ProcessNs(pid) : 0;
        const long long x1 = xpid ? ProcessNs(xpid) : 0;
        const long long w1 = pid ? WrittenBytes(pid) : 0;
        if (first == 0) {
            printf("press %d: no damage within %d ms\n", n, timeoutMs);
        } else {
            printf("press %d: first %lld us, drawn %lld us, main %lld us, all %lld us, "
                   "xserver %lld us, written %lld bytes\n",
                   n, first - start, last - start, (cpu1 - cpu0) / 1000, (all1 - all0) / 1000,
                   (x1 - x0) / 1000, w1 - w0);
        }
        fflush(stdout);
        usleep((useconds_t)gapMs * 1000);
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
