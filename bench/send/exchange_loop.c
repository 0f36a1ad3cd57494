/* The anchor of the send benchmarks: the least a program can do for one exchange. Writes the
 * command and CR, polls, reads until the CR of the reply; nothing else (no purge, no output).
 *
 *     exchange_loop DEVICE|HOST:PORT COUNT [COMMAND]
 *
 * DEVICE is opened raw at 115200 (a pty ignores the rate); HOST:PORT is a TCP connection (a raw
 * ser2net port, TCP_NODELAY). Prints "median_us P p99_us P cpu_us P seconds S": the median and
 * p99 of the exchanges (write to the reply's CR), the process's CPU time per exchange and the
 * whole loop's wall time. Exit 1 when a reply does not come within a second. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static long long NowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int OpenDevice(const char* path) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    tcflush(fd, TCIOFLUSH);
    return fd;
}

static int OpenSocket(const char* hostPort) {
    char host[256];
    const char* colon = strrchr(hostPort, ':');
    if (colon == NULL || (size_t)(colon - hostPort) >= sizeof host) {
        return -1;
    }
    memcpy(host, hostPort, (size_t)(colon - hostPort));
    host[colon - hostPort] = '\0';
    struct addrinfo hints = {0}, *found = NULL;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host, colon + 1, &hints, &found) != 0) {
        return -1;
    }
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

static int Compare(const void* a, const void* b) {
    const long long x = *(const long long*)a, y = *(const long long*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: exchange_loop DEVICE|HOST:PORT COUNT [COMMAND]\n");
        return 2;
    }
    const int count = atoi(argv[2]);
    char frame[256];
    snprintf(frame, sizeof frame, "%s\r", argc > 3 ? argv[3] : "ID?");
    const size_t frameSize = strlen(frame);
    const int fd = argv[1][0] == '/' ? OpenDevice(argv[1]) : OpenSocket(argv[1]);
    if (fd < 0 || count <= 0) {
        perror(argv[1]);
        return 2;
    }
    long long* times = calloc((size_t)count, sizeof *times);
    char buffer[1024];
    const long long begun = NowNs();
    for (int i = 0; i < count; ++i) {
        const long long start = NowNs();
        if (write(fd, frame, frameSize) != (ssize_t)frameSize) {
            perror("write");
            return 1;
        }
        int done = 0;
        while (!done) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 1000) != 1) {
                fprintf(stderr, "exchange_loop: no reply\n");
                return 1;
            }
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                fprintf(stderr, "exchange_loop: read failed\n");
                return 1;
            }
            done = memchr(buffer, '\r', (size_t)n) != NULL;
        }
        times[i] = NowNs() - start;
    }
    const double seconds = (double)(NowNs() - begun) / 1e9;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double cpuUs = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                         (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    qsort(times, (size_t)count, sizeof *times, Compare);
    const int p99 = (count * 99 + 99) / 100 - 1;
    printf("median_us %.1f p99_us %.1f cpu_us %.2f seconds %.4f\n",
           (double)times[(count + 1) / 2 - 1] / 1000.0, (double)times[p99] / 1000.0,
           cpuUs / count, seconds);
    free(times);
    close(fd);
    return 0;
}
