/* faultshim: an LD_PRELOAD library that makes file calls fail, to test that a
 * program saving a file reports the failure and keeps the previous file.
 *
 * Only files whose path contains FAULTSHIM_MATCH are affected (nothing is,
 * when it is unset). The environment chooses the faults; each *_ERRNO takes
 * an errno number:
 *   FAULTSHIM_WRITE_BUDGET  bytes that writes to matching files may still
 *                           put down in all; the write that crosses the
 *                           budget is cut short there, later ones fail
 *   FAULTSHIM_WRITE_ERRNO   the error of those writes (default ENOSPC)
 *   FAULTSHIM_FSYNC_ERRNO   fsync/fdatasync of a matching file fails
 *   FAULTSHIM_DIRSYNC_ERRNO fsync/fdatasync of any folder fails
 *   FAULTSHIM_CLOSE_ERRNO   close of a matching file closes it, then fails
 *   FAULTSHIM_RENAME_ERRNO  rename from or to a matching path fails
 *   FAULTSHIM_CREATE_ERRNO  opening a matching path with O_CREAT fails
 *   FAULTSHIM_LOG           a file that gets one line per injected fault
 * Calls made by stdio from inside the C library bypass the shim. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FDS 4096
enum { FD_MATCH = 1, FD_DIR = 2 };

static unsigned char fd_kind[MAX_FDS];
static const char* match;
static int64_t write_budget = -1; /* -1: no limit */
static int write_errno = ENOSPC, fsync_errno, dirsync_errno, close_errno, rename_errno, create_errno;
static int log_fd = -1;

static int (*real_open)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_close)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);

static int env_int(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

__attribute__((constructor)) static void faultshim_init(void) {
  real_open = dlsym(RTLD_NEXT, "open");
  real_openat = dlsym(RTLD_NEXT, "openat");
  real_write = dlsym(RTLD_NEXT, "write");
  real_fsync = dlsym(RTLD_NEXT, "fsync");
  real_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
  real_close = dlsym(RTLD_NEXT, "close");
  real_rename = dlsym(RTLD_NEXT, "rename");
  real_renameat = dlsym(RTLD_NEXT, "renameat");
  real_renameat2 = dlsym(RTLD_NEXT, "renameat2");
  match = getenv("FAULTSHIM_MATCH");
  if (match && !*match) match = NULL;
  const char* budget = getenv("FAULTSHIM_WRITE_BUDGET");
  if (budget && *budget) write_budget = strtoll(budget, NULL, 10);
  write_errno = env_int("FAULTSHIM_WRITE_ERRNO", ENOSPC);
  fsync_errno = env_int("FAULTSHIM_FSYNC_ERRNO", 0);
  dirsync_errno = env_int("FAULTSHIM_DIRSYNC_ERRNO", 0);
  close_errno = env_int("FAULTSHIM_CLOSE_ERRNO", 0);
  rename_errno = env_int("FAULTSHIM_RENAME_ERRNO", 0);
  create_errno = env_int("FAULTSHIM_CREATE_ERRNO", 0);
  const char* log = getenv("FAULTSHIM_LOG");
  if (log && *log) log_fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

static void note(const char* what) {
  if (log_fd < 0) return;
  char line[64];
  size_t n = strlen(what);
  if (n > sizeof line - 2) n = sizeof line - 2;
  memcpy(line, what, n);
  line[n++] = '\n';
  ssize_t ignored = real_write(log_fd, line, n);
  (void)ignored;
}

static int matches(const char* path) { return match && path && strstr(path, match) != NULL; }

static int fail(int error, const char* what) {
  note(what);
  errno = error;
  return -1;
}

static int opened(int fd, const char* path) {
  if (fd >= 0 && fd < MAX_FDS) {
    struct stat st;
    fd_kind[fd] = (unsigned char)((matches(path) ? FD_MATCH : 0) |
                                  (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? FD_DIR : 0));
  }
  return fd;
}

static int kind(int fd) { return fd >= 0 && fd < MAX_FDS ? fd_kind[fd] : 0; }

static int do_open(int dirfd, int at, const char* path, int flags, mode_t mode) {
  if (!real_open) faultshim_init();
  if ((flags & O_CREAT) && create_errno && matches(path)) return fail(create_errno, "create");
  int fd = at ? real_openat(dirfd, path, flags, mode) : real_open(path, flags, mode);
  return opened(fd, path);
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list a;
  va_start(a, flags);
  mode_t mode = mode_of(flags, a);
  va_end(a);
  return do_open(AT_FDCWD, 0, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list a;
  va_start(a, flags);
  mode_t mode = mode_of(flags, a);
  va_end(a);
  return do_open(AT_FDCWD, 0, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list a;
  va_start(a, flags);
  mode_t mode = mode_of(flags, a);
  va_end(a);
  return do_open(dirfd, 1, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list a;
  va_start(a, flags);
  mode_t mode = mode_of(flags, a);
  va_end(a);
  return do_open(dirfd, 1, path, flags, mode);
}
int __open_2(const char* path, int flags) { return do_open(AT_FDCWD, 0, path, flags, 0); }
int __open64_2(const char* path, int flags) { return do_open(AT_FDCWD, 0, path, flags, 0); }
int creat(const char* path, mode_t mode) { return do_open(AT_FDCWD, 0, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return do_open(AT_FDCWD, 0, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

ssize_t write(int fd, const void* buffer, size_t count) {
  if (!real_write) faultshim_init();
  if ((kind(fd) & FD_MATCH) && write_budget >= 0) {
    int64_t left = __atomic_load_n(&write_budget, __ATOMIC_SEQ_CST);
    if (left <= 0 && count > 0) return fail(write_errno, "write");
    if ((int64_t)count > left) count = (size_t)left;
    ssize_t n = real_write(fd, buffer, count);
    if (n > 0) __atomic_sub_fetch(&write_budget, n, __ATOMIC_SEQ_CST);
    return n;
  }
  return real_write(fd, buffer, count);
}

static int sync_fault(int fd) {
  if ((kind(fd) & FD_DIR) && dirsync_errno) return dirsync_errno;
  if ((kind(fd) & FD_MATCH) && fsync_errno) return fsync_errno;
  return 0;
}

int fsync(int fd) {
  if (!real_fsync) faultshim_init();
  int error = sync_fault(fd);
  if (error) return fail(error, (kind(fd) & FD_DIR) ? "dirsync" : "fsync");
  return real_fsync(fd);
}

int fdatasync(int fd) {
  if (!real_fdatasync) faultshim_init();
  int error = sync_fault(fd);
  if (error) return fail(error, (kind(fd) & FD_DIR) ? "dirsync" : "fdatasync");
  return real_fdatasync(fd);
}

int close(int fd) {
  if (!real_close) faultshim_init();
  int k = kind(fd);
  if (fd >= 0 && fd < MAX_FDS) fd_kind[fd] = 0;
  int rc = real_close(fd);
  if (rc == 0 && (k & FD_MATCH) && close_errno) return fail(close_errno, "close");
  return rc;
}

int rename(const char* from, const char* to) {
  if (!real_rename) faultshim_init();
  if (rename_errno && (matches(from) || matches(to))) return fail(rename_errno, "rename");
  return real_rename(from, to);
}
int renameat(int fromfd, const char* from, int tofd, const char* to) {
  if (!real_renameat) faultshim_init();
  if (rename_errno && (matches(from) || matches(to))) return fail(rename_errno, "rename");
  return real_renameat(fromfd, from, tofd, to);
}
int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  if (!real_renameat2) faultshim_init();
  if (rename_errno && (matches(from) || matches(to))) return fail(rename_errno, "rename");
  return real_renameat2(fromfd, from, tofd, to, flags);
}
