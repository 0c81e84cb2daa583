/* Status record of the virtual controller in POSIX shared memory.
 *
 * The controller rewrites the record about every 10 ms; a reader copies it out
 * with qx90shm_read(). The block is guarded by a sequence counter: the writer
 * makes it odd before changing the record and even again afterwards, and a
 * reader retries until it saw the same even value before and after its copy,
 * so it never returns a half-written record.
 *
 * Plain C so that a script can load libqx90shm.so with ctypes. */
#ifndef QX90SHM_H
#define QX90SHM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QX90SHM_MAGIC 0x51583930u /* "QX90" */
#define QX90SHM_CAPACITY 4096

struct qx90shm_block {
    uint32_t magic;    /* QX90SHM_MAGIC once the first record is in */
    uint32_t sequence; /* odd while the writer is changing the record */
    uint32_t length;   /* bytes of record, without a terminating NUL */
    uint32_t reserved;
    char record[QX90SHM_CAPACITY];
};

/* Copies the current record of the shared-memory object `name` (for example
 * "/qx90sim-12345") into `buf` with a terminating NUL. Returns the record's
 * length, or -1 when the object does not exist, holds no record yet, or the
 * record and its NUL do not fit into `len` bytes. */
int qx90shm_read(const char *name, char *buf, int len);

#ifdef __cplusplus
}
#endif

#endif
