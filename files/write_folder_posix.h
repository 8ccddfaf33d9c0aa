// What the POSIX writer knows of the folders it writes into: a WriteFolder's
// descriptor and identity, and the folders whose flush waits for the live
// FolderFlushes, each told apart by its device and inode.
#pragma once

#include <sys/types.h>

#include "files/file_writer.h"

namespace tarnwell {

struct FolderKey {
    dev_t device = 0;
    ino_t inode = 0;
};

struct WriteFolder::Handle {
    int fd = -1;
    FolderKey key;  // looked at once, at Open
};

// Records the folder `fd` (known as `key`) for the live FolderFlushes, which
// keeps a descriptor of its own; false when there is none (or no descriptor
// could be had), and the caller flushes the folder itself.
bool DeferFolderFlush(int fd, const FolderKey& key);

// A failed step, with the system's text for the errno value `error`.
WriteStatus SystemFailure(int error);

}  // namespace tarnwell
