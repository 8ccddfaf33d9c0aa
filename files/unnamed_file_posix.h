// A file made without a name and named once it is whole (Linux: O_TMPFILE,
// then linkat through /proc/self/fd), so a batch's writer takes no
// temporary name, does no rename and leaves nothing behind if it is killed.
#pragma once

namespace tarnwell {

// A new empty file in the folder `folder`, open for writing and reachable by
// no name: its descriptor, or -1 where the system, the file system or the
// process has no way to make one and name it later. The caller then makes a
// named temporary file instead.
int CreateUnnamedFile(int folder);

// Names the unnamed file `fd` `name` in `folder`, if nothing (not even a
// dangling link) is there: 0, or the errno value (EEXIST when a name is there).
int NameUnnamedFile(int fd, int folder, const char* name);

}  // namespace tarnwell
