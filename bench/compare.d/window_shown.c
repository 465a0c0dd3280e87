/* window_shown: how long a program takes from exec until its first top-level window is mapped on
 * the X display, and how long it then takes to end after SIGTERM.
 *
 *   window_shown PROGRAM [ARGS...]
 *
 * Run on a display without a window manager (Xvfb): top-level windows are then children of the
 * root window, and their MapNotify arrives through the root's SubstructureNotify. The program is
 * started by this tool (so the clock starts at exec) and left alone otherwise. Prints
 * "shown_ms X exit_ms Y cpu_ms C maxrss_kb M status S"
 * (CPU time and peak resident memory of the whole life of the program); exits 2 when the window did
 * not appear within 60 s.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Waits for a MapNotify of a window that is not override-redirect (menus, tooltips). */
static int wait_for_map(Display* display, double deadline)
{
    int fd = ConnectionNumber(display);
    while (now_ms() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return 0;
        }
        struct pollfd p = {.fd = fd, .events = POLLIN};
        poll(&p, 1, 100);
    }
    return -1;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: window_shown PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "window_shown: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int mapped = wait_for_map(display, start + 60000);
    double shown = now_ms() - start;
    kill(child, SIGTERM);
    double closing = now_ms();
    int status = 0;
    struct rusage usage = {0};
    wait4(child, &status, 0, &usage);
    double exited = now_ms() - closing;
    XCloseDisplay(display);
    if (mapped < 0) {
        fprintf(stderr, "window_shown: no window within 60 s\n");
        return 2;
    }
    double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    printf("shown_ms %.1f exit_ms %.1f cpu_ms %.1f maxrss_kb %ld status %d\n", shown, exited, cpu,
           usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
