/*
 * Maps the named object read-only, copies one consistent record into the caller's buffer and
 * unmaps it again, so nothing stays open between calls.
 */
#include "qx90shm.h"

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int qx90shm_read(const char *name, char *buf, int len) {
    if (!name || !buf || len <= 0) return -1;
    int fd = shm_open(name, O_RDONLY, 0);
    if (fd < 0) return -1;
    struct stat st;
    /* Touching mapped pages beyond the object's end would raise SIGBUS. */
    if (fstat(fd, &st) != 0 || st.st_size < (off_t)sizeof(struct qx90shm_block)) {
        close(fd);
        return -1;
    }
    const struct qx90shm_block *b = mmap(NULL, sizeof *b, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (b == MAP_FAILED) return -1;

    int result = -1;
    /* The bound turns a counter left odd by a dead writer into -1 instead of an endless wait. */
    for (int attempt = 0; attempt < 100000; ++attempt) {
        uint32_t before = __atomic_load_n(&b->sequence, __ATOMIC_ACQUIRE);
        if (before & 1u) {
            sched_yield();
            continue;
        }
        uint32_t magic = __atomic_load_n(&b->magic, __ATOMIC_RELAXED);
        uint32_t n = __atomic_load_n(&b->length, __ATOMIC_RELAXED);
        /* Strictly less than len leaves room for the NUL: a 10-byte buffer takes at most 9 bytes
           of record. */
        int fits = magic == QX90SHM_MAGIC && n < QX90SHM_CAPACITY && (int64_t)n < (int64_t)len;
        if (fits) memcpy(buf, b->record, n);
        /* Keeps the copy ahead of the second counter load. */
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(&b->sequence, __ATOMIC_RELAXED) != before) continue;
        if (fits) {
            buf[n] = '\0';
            result = (int)n;
        }
        break;
    }
    munmap((void *)b, sizeof *b);
    return result;
}
