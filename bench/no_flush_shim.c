/* Preloaded by exact_fit_bench: makes flushing files to disk a no-op, so that
   a batch run with and without it tells what the flushes cost. */
int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}

int syncfs(int fd) {
    (void)fd;
    return 0;
}
