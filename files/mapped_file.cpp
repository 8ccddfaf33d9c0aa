/*
 * Ties a buffer to its mapping through the shared pointer in the buffer's deleter, which Of reads
 * back.
 */
#include "files/mapped_file.h"

namespace tarnwell {

OwnedBytes MappedFile::Share(const std::shared_ptr<MappedFile>& mapping, size_t offset) {
    // An offset equal to the size passes and gives a non-null buffer of no bytes.
    if (!mapping || offset > mapping->size_) return OwnedBytes();
    return OwnedBytes(mapping->data_ + offset, BytesRelease(mapping));
}

const MappedFile* MappedFile::Of(const OwnedBytes& bytes) { return bytes ? bytes.get_deleter().holder.get() : nullptr; }

}  // namespace tarnwell
