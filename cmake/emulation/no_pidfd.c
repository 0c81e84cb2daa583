/* Preloaded into the armhf programs run under qemu-user (see CMakeLists.txt
 * here). qemu-user 7.2 refuses clone() with CLONE_PIDFD, while the build
 * machine's kernel, which answers waitid(P_PIDFD, ...) for it, says pidfds
 * work; Qt believes the kernel and then starts no process at all. Answering
 * that probe as a kernel without pidfds makes Qt fork the plain way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>

#define P_PIDFD_ID 3

/* The programs this process starts are native ones or get the library
 * through the emulator again. */
__attribute__((constructor)) static void forget_preload(void) { unsetenv("LD_PRELOAD"); }

long syscall(long number, ...) {
    static long (*real)(long, ...);
    va_list ap;
    long a[6];
    int i;
    va_start(ap, number);
    /* As glibc's own syscall(): six words, whether or not all were passed. */
    for (i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_waitid && a[0] == P_PIDFD_ID) {
        errno = ENOSYS;
        return -1;
    }
    if (!real) real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
