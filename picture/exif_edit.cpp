// libexif does the reading and the writing: it lays out the directories,
// their values and the pointers between them anew on saving, so a tag or
// a directory left out leaves no stale offset behind. Its options are set
// to keep the file's own tags (no unknown tag dropped, no tag added to
// follow the standard, the maker note's bytes as they are).
#include "picture/exif_edit.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

namespace tarnwell {

namespace {

constexpr size_t kMostSegmentBody = 65533;  // 65535 less the two length bytes

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// The EXIF data of `segment`, loaded with the options above; null when the
// segment is no EXIF segment.
ExifDataPtr LoadSegment(const std::vector<uint8_t>& segment) {
    if (segment.size() < 10 || segment[0] != 0xFF || segment[1] != 0xE1 ||
        std::memcmp(segment.data() + 4, "Exif\0\0", 6) != 0) {
        return nullptr;
    }
    ExifDataPtr data(exif_data_new());
    if (!data) return nullptr;
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(data.get(), segment.data() + 4, static_cast<unsigned int>(segment.size() - 4));
    return data;
}

void RemoveAll(ExifContent* content) {
    while (content != nullptr && content->count > 0) exif_content_remove_entry(content, content->entries[0]);
}

// Sets the entry `tag` of `content`, a SHORT or a LONG, to `value`.
void SetNumber(ExifContent* content, ExifTag tag, uint32_t value, ExifByteOrder order) {
    ExifEntry* entry = exif_content_get_entry(content, tag);
    if (entry == nullptr || entry->data == nullptr || entry->components != 1) return;
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2 && value <= 0xFFFF) {
        exif_set_short(entry->data, order, static_cast<ExifShort>(value));
    } else if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
        exif_set_long(entry->data, order, value);
    }
}

}  // namespace

int ExifOrientation(const std::vector<uint8_t>& segment) {
    const ExifDataPtr data = LoadSegment(segment);
    if (!data) return 0;
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components != 1 ||
        entry->size < 2) {
        return 0;  // a malformed tag is no orientation (and would not be rewritten)
    }
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 0;
}

std::optional<std::vector<uint8_t>> EditExifSegment(const std::vector<uint8_t>& segment, const ExifChanges& changes) {
    const ExifDataPtr data = LoadSegment(segment);
    if (!data) return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    if (changes.upright) SetNumber(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION, 1, order);
    if (changes.dropGps) RemoveAll(data->ifd[EXIF_IFD_GPS]);
    if (changes.dropThumbnail) {
        RemoveAll(data->ifd[EXIF_IFD_1]);
        std::free(data->data);
        data->data = nullptr;
        data->size = 0;
    }
    if (changes.width > 0 && changes.height > 0) {
        const auto w = static_cast<uint32_t>(changes.width), h = static_cast<uint32_t>(changes.height);
        SetNumber(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_X_DIMENSION, w, order);
        SetNumber(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_Y_DIMENSION, h, order);
        SetNumber(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_WIDTH, w, order);
        SetNumber(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_LENGTH, h, order);
    }
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &saved, &size);
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(saved, &std::free);
    if (saved == nullptr || size < 6 || size > kMostSegmentBody) return std::nullopt;
    std::vector<uint8_t> rewritten(size + 4);
    rewritten[0] = 0xFF;
    rewritten[1] = 0xE1;
    rewritten[2] = static_cast<uint8_t>((size + 2) >> 8);
    rewritten[3] = static_cast<uint8_t>((size + 2) & 0xFF);
    std::memcpy(rewritten.data() + 4, saved, size);
    return rewritten;
}

}  // namespace tarnwell
