// What both platforms' writers share: the whole-buffer write.
#include "files/file_writer.h"

namespace tarnwell {

WriteStatus WriteFileAtomically(const std::string& path, const uint8_t* data, size_t count,
                                const WriteOptions& options) {
    FileWriter writer;
    WriteStatus status = writer.Open(path, options);
    if (status.ok) status = writer.Write(data, count);
    if (status.ok) status = writer.Commit();
    return status;
}

}  // namespace tarnwell
