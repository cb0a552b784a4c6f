/* Preloaded into a program (LD_PRELOAD) to count what it does to the files of some
 * folders and to kill it before one of those calls, seen from outside the program:
 * nothing in the program reports these calls.
 *
 * Counted: each call that changes a file or a folder below one of the folders named
 * in QV_FILE_CALL_DIRS (absolute paths without links, separated by ':'): write,
 * pwrite and writev of every kind, open and creat that make or truncate a file
 * (O_CREAT, O_TRUNC, O_TMPFILE), rename, link and symlink, unlink and rmdir, mkdir,
 * truncate and ftruncate, fsync and fdatasync, fallocate, sendfile and
 * copy_file_range. A call on a descriptor counts by the file the descriptor has open
 * (/proc/self/fd); a call with two paths counts when either lies in a folder.
 *
 * QV_FILE_CALL_LOG: a file that gets one line per counted call, "<n> <call> <path>",
 * and "kill <n>" just before the kill.
 * QV_FILE_CALL_KILL=n: the process kills itself with SIGKILL before its n-th counted
 * call, which thus never happens.
 *
 * Only the process that loaded the library counts, not children it forks. The log is
 * written with plain system calls, which the library does not see. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_DIRS 8

static char g_dirs[MAX_DIRS][PATH_MAX];
static size_t g_dirLen[MAX_DIRS];
static int g_dirCount;
static long g_killAt;
static int g_logFd = -1;
static pid_t g_pid;
static atomic_long g_calls;

/* The next definition of a call (the C library's), looked up once. */
#define NEXT(name)                                                                                  \
    ({                                                                                              \
        static __typeof__(&name) next_;                                                             \
        if (!next_)                                                                                 \
            next_ = (__typeof__(&name))dlsym(RTLD_NEXT, #name);                                     \
        next_;                                                                                      \
    })

/* The library's own system calls, past its own syscall below. */
#define sys(...) NEXT(syscall)(__VA_ARGS__)

__attribute__((constructor)) static void fileCallKillInit(void)
{
    g_pid = (pid_t)sys(SYS_getpid);
    const char* dirs = getenv("QV_FILE_CALL_DIRS");
    for (const char* p = dirs; p && *p && g_dirCount < MAX_DIRS;) {
        const char* end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        while (n > 1 && p[n - 1] == '/')
            --n;
        if (n > 0 && n < PATH_MAX) {
            memcpy(g_dirs[g_dirCount], p, n);
            g_dirs[g_dirCount][n] = '\0';
            g_dirLen[g_dirCount] = n;
            ++g_dirCount;
        }
        if (!end)
            break;
        p = end + 1;
    }
    const char* at = getenv("QV_FILE_CALL_KILL");
    g_killAt = at ? atol(at) : 0;
    const char* log = getenv("QV_FILE_CALL_LOG");
    if (log && *log)
        g_logFd = (int)sys(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

/* ---- paths ---- */

/* Folds "//", "/./" and "/../" of an absolute path in place. */
static void foldPath(char* path)
{
    char out[PATH_MAX];
    size_t len = 0;
    const char* p = path;
    while (*p) {
        while (*p == '/')
            ++p;
        if (!*p)
            break;
        const char* end = strchr(p, '/');
        const size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n == 1 && p[0] == '.') {
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (len > 0 && out[len - 1] != '/')
                --len;
            if (len > 0)
                --len;
        } else if (len + 1 + n < sizeof out) {
            out[len++] = '/';
            memcpy(out + len, p, n);
            len += n;
        }
        p += n;
    }
    if (len == 0)
        out[len++] = '/';
    out[len] = '\0';
    memcpy(path, out, len + 1);
}

/* The folder a descriptor has open, or the file; empty when unknown. */
static void pathOfFd(int fd, char* out)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = (ssize_t)sys(SYS_readlinkat, AT_FDCWD, link, out, PATH_MAX - 1);
    out[n > 0 ? n : 0] = '\0';
    if (n > 0 && out[0] != '/')
        out[0] = '\0'; /* a pipe or a socket */
}

/* The absolute path of a path given relative to a folder descriptor. */
static void absolutePath(int dirFd, const char* path, char* out)
{
    out[0] = '\0';
    if (!path)
        return;
    if (path[0] == '/') {
        snprintf(out, PATH_MAX, "%s", path);
    } else {
        char base[PATH_MAX];
        if (dirFd == AT_FDCWD) {
            const long n = sys(SYS_getcwd, base, sizeof base);
            if (n <= 0)
                return;
        } else {
            pathOfFd(dirFd, base);
        }
        if (!base[0])
            return;
        const size_t b = strlen(base), n = strlen(path);
        if (b + 1 + n >= PATH_MAX)
            return;
        memcpy(out, base, b);
        out[b] = '/';
        memcpy(out + b + 1, path, n + 1);
    }
    foldPath(out);
}

static int inFolders(const char* path)
{
    for (int i = 0; i < g_dirCount; ++i)
        if (strncmp(path, g_dirs[i], g_dirLen[i]) == 0 && (path[g_dirLen[i]] == '/' || path[g_dirLen[i]] == '\0'))
            return 1;
    return 0;
}

/* ---- counting ---- */

static void logLine(const char* text)
{
    if (g_logFd < 0)
        return;
    const size_t n = strlen(text);
    for (size_t done = 0; done < n;) {
        const long w = sys(SYS_write, g_logFd, text + done, n - done);
        if (w <= 0)
            return;
        done += (size_t)w;
    }
}

/* Counts a call on path (and on other, if given) when either lies in the folders;
 * kills the process when the count reaches the one to die at. */
static void countCall(const char* call, const char* path, const char* other)
{
    if (g_dirCount == 0 || (pid_t)sys(SYS_getpid) != g_pid)
        return;
    const char* named = path && inFolders(path) ? path : other && inFolders(other) ? other : NULL;
    if (!named)
        return;
    const int saved = errno;
    const long n = atomic_fetch_add(&g_calls, 1) + 1;
    char line[PATH_MAX + 64];
    if (g_killAt > 0 && n == g_killAt) {
        snprintf(line, sizeof line, "kill %ld %s %s\n", n, call, named);
        logLine(line);
        sys(SYS_kill, g_pid, SIGKILL);
        for (;;)
            pause();
    }
    snprintf(line, sizeof line, "%ld %s %s\n", n, call, named);
    logLine(line);
    errno = saved;
}

static void countFd(const char* call, int fd)
{
    if (g_dirCount == 0)
        return;
    char path[PATH_MAX];
    pathOfFd(fd, path);
    if (path[0])
        countCall(call, path, NULL);
}

static void countAt(const char* call, int dirFd, const char* path)
{
    if (g_dirCount == 0)
        return;
    char abs[PATH_MAX];
    absolutePath(dirFd, path, abs);
    if (abs[0])
        countCall(call, abs, NULL);
}

static void countTwo(const char* call, int fromFd, const char* from, int toFd, const char* to)
{
    if (g_dirCount == 0)
        return;
    char a[PATH_MAX], b[PATH_MAX];
    absolutePath(fromFd, from, a);
    absolutePath(toFd, to, b);
    countCall(call, a[0] ? a : NULL, b[0] ? b : NULL);
}

static int makesFile(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }


/* ---- the calls ---- */

ssize_t write(int fd, const void* buf, size_t n)
{
    countFd("write", fd);
    return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    countFd("pwrite", fd);
    return NEXT(pwrite)(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    countFd("pwrite", fd);
    return NEXT(pwrite64)(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* v, int count)
{
    countFd("writev", fd);
    return NEXT(writev)(fd, v, count);
}

ssize_t pwritev(int fd, const struct iovec* v, int count, off_t at)
{
    countFd("pwritev", fd);
    return NEXT(pwritev)(fd, v, count, at);
}

ssize_t pwritev64(int fd, const struct iovec* v, int count, off64_t at)
{
    countFd("pwritev", fd);
    return NEXT(pwritev64)(fd, v, count, at);
}

int ftruncate(int fd, off_t length)
{
    countFd("ftruncate", fd);
    return NEXT(ftruncate)(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    countFd("ftruncate", fd);
    return NEXT(ftruncate64)(fd, length);
}

int truncate(const char* path, off_t length)
{
    countAt("truncate", AT_FDCWD, path);
    return NEXT(truncate)(path, length);
}

int truncate64(const char* path, off64_t length)
{
    countAt("truncate", AT_FDCWD, path);
    return NEXT(truncate64)(path, length);
}

int fsync(int fd)
{
    countFd("fsync", fd);
    return NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    countFd("fdatasync", fd);
    return NEXT(fdatasync)(fd);
}

int fallocate(int fd, int mode, off_t at, off_t length)
{
    countFd("fallocate", fd);
    return NEXT(fallocate)(fd, mode, at, length);
}

int fallocate64(int fd, int mode, off64_t at, off64_t length)
{
    countFd("fallocate", fd);
    return NEXT(fallocate64)(fd, mode, at, length);
}

int posix_fallocate(int fd, off_t at, off_t length)
{
    countFd("fallocate", fd);
    return NEXT(posix_fallocate)(fd, at, length);
}

int posix_fallocate64(int fd, off64_t at, off64_t length)
{
    countFd("fallocate", fd);
    return NEXT(posix_fallocate64)(fd, at, length);
}

ssize_t sendfile(int out, int in, off_t* at, size_t n)
{
    countFd("sendfile", out);
    return NEXT(sendfile)(out, in, at, n);
}

ssize_t sendfile64(int out, int in, off64_t* at, size_t n)
{
    countFd("sendfile", out);
    return NEXT(sendfile64)(out, in, at, n);
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t n, unsigned int flags)
{
    countFd("copy_file_range", out);
    return NEXT(copy_file_range)(in, inAt, out, outAt, n, flags);
}

static mode_t modeArg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (makesFile(flags))
        countAt("open", AT_FDCWD, path);
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (makesFile(flags))
        countAt("open", AT_FDCWD, path);
    return NEXT(open64)(path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (makesFile(flags))
        countAt("open", dirFd, path);
    return NEXT(openat)(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (makesFile(flags))
        countAt("open", dirFd, path);
    return NEXT(openat64)(dirFd, path, flags, mode);
}

int __open_2(const char* path, int flags);
int __open_2(const char* path, int flags)
{
    if (makesFile(flags))
        countAt("open", AT_FDCWD, path);
    return NEXT(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags);
int __open64_2(const char* path, int flags)
{
    if (makesFile(flags))
        countAt("open", AT_FDCWD, path);
    return NEXT(__open64_2)(path, flags);
}

int creat(const char* path, mode_t mode)
{
    countAt("open", AT_FDCWD, path);
    return NEXT(creat)(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    countAt("open", AT_FDCWD, path);
    return NEXT(creat64)(path, mode);
}

int rename(const char* from, const char* to)
{
    countTwo("rename", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT(rename)(from, to);
}

int renameat(int fromFd, const char* from, int toFd, const char* to)
{
    countTwo("rename", fromFd, from, toFd, to);
    return NEXT(renameat)(fromFd, from, toFd, to);
}

int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags)
{
    countTwo("rename", fromFd, from, toFd, to);
    return NEXT(renameat2)(fromFd, from, toFd, to, flags);
}

int link(const char* from, const char* to)
{
    countAt("link", AT_FDCWD, to);
    return NEXT(link)(from, to);
}

int linkat(int fromFd, const char* from, int toFd, const char* to, int flags)
{
    countAt("link", toFd, to);
    return NEXT(linkat)(fromFd, from, toFd, to, flags);
}

int symlink(const char* target, const char* path)
{
    countAt("symlink", AT_FDCWD, path);
    return NEXT(symlink)(target, path);
}

int unlink(const char* path)
{
    countAt("unlink", AT_FDCWD, path);
    return NEXT(unlink)(path);
}

int unlinkat(int dirFd, const char* path, int flags)
{
    countAt("unlink", dirFd, path);
    return NEXT(unlinkat)(dirFd, path, flags);
}

int rmdir(const char* path)
{
    countAt("rmdir", AT_FDCWD, path);
    return NEXT(rmdir)(path);
}

int mkdir(const char* path, mode_t mode)
{
    countAt("mkdir", AT_FDCWD, path);
    return NEXT(mkdir)(path, mode);
}

int mkdirat(int dirFd, const char* path, mode_t mode)
{
    countAt("mkdir", dirFd, path);
    return NEXT(mkdirat)(dirFd, path, mode);
}

/* Qt renames through the system call itself where the C library has no renameat2. */
long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_renameat2)
        countTwo("rename", (int)a[0], (const char*)a[1], (int)a[2], (const char*)a[3]);
    else if (number == SYS_copy_file_range)
        countFd("copy_file_range", (int)a[2]);
    return NEXT(syscall)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
