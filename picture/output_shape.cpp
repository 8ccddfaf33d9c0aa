#include "picture/output_shape.h"

#include <algorithm>

#include "picture/exif_edit.h"
#include "picture/orientation.h"
#include "picture/resample.h"

namespace tarnwell {

namespace {

// The orientation the reader found or, for a reader that does not look,
// the one the kept EXIF segment gives.
int OrientationOf(const DecodedImage& image) {
    if (image.orientation != 0) return image.orientation;
    for (const std::vector<uint8_t>& s : image.segments) {
        if (KindOfSegment(s) == MetadataKind::kExif) return ExifOrientation(s);
    }
    return 0;
}

// Leaves out the kinds `strip` names and rewrites the EXIF segment with
// `changes` when any is asked for.
void MendSegments(const StripKinds& strip, const ExifChanges& changes, std::vector<std::vector<uint8_t>>* segments,
                  std::vector<std::string>* warnings) {
    const bool edit = changes.upright || changes.dropGps || changes.dropThumbnail || changes.width > 0;
    std::vector<std::vector<uint8_t>> kept;
    for (std::vector<uint8_t>& s : *segments) {
        const MetadataKind kind = KindOfSegment(s);
        if ((kind == MetadataKind::kExif && strip.exif) || (kind == MetadataKind::kXmp && strip.xmp) ||
            (kind == MetadataKind::kIcc && strip.icc) || (kind == MetadataKind::kComment && strip.comment)) {
            continue;
        }
        if (kind == MetadataKind::kExif && edit) {
            std::optional<std::vector<uint8_t>> mended = EditExifSegment(s, changes);
            if (!mended) {
                warnings->push_back("its EXIF data cannot be rewritten to match the picture; it is left out");
                continue;
            }
            s = std::move(*mended);
        }
        kept.push_back(std::move(s));
    }
    *segments = std::move(kept);
}

}  // namespace

bool ShapeImage(const OutputShape& shape, DecodedImage* image, std::string* why, Sides* own) {
    const int orientation = OrientationOf(*image);
    // The sides of the file's picture upright, before a reader's scaling.
    const int32_t fileW = image->storedWidth > 0 ? image->storedWidth : image->width;
    const int32_t fileH = image->storedHeight > 0 ? image->storedHeight : image->height;
    const bool swaps = SwapsSides(orientation);
    const Sides upright{swaps ? fileH : fileW, swaps ? fileW : fileH};
    if (own != nullptr) *own = upright;
    Sides target = shape.size.Any() ? TargetSides(shape.size, upright.width, upright.height) : upright;
    if (shape.asDecoded && image->storedWidth > 0) {
        target = swaps ? Sides{image->height, image->width} : Sides{image->width, image->height};
    }
    const bool resized = target.width != upright.width || target.height != upright.height;
    // A picture whose orientation no kept EXIF segment carries (a TIFF's own
    // tag, an EXIF segment the reader could not keep, or one that says
    // another orientation) loses it in the JPEG file.
    const bool carried =
        std::any_of(image->segments.begin(), image->segments.end(), [orientation](const std::vector<uint8_t>& s) {
            return KindOfSegment(s) == MetadataKind::kExif && ExifOrientation(s) == orientation;
        });
    const bool turn =
        orientation >= 2 && (shape.autoOrient || shape.stripAll || shape.strip.exif || resized || !carried);
    if (turn && !OrientImage(image, orientation)) {
        *why = "not enough memory to turn it upright";
        return false;
    }
    const Sides now{image->width, image->height};
    const Sides wanted = turn || !swaps ? target : Sides{target.height, target.width};
    if ((wanted.width != now.width || wanted.height != now.height) &&
        !ResampleImage(image, wanted.width, wanted.height)) {
        *why = "not enough memory to resize it to " + std::to_string(wanted.width) + " x " + std::to_string(wanted.height);
        return false;
    }
    image->scaled = resized;
    ExifChanges changes;
    changes.upright = turn;
    changes.dropGps = shape.strip.gps;
    changes.dropThumbnail = shape.strip.thumbnail || resized || turn;
    if (resized || (turn && swaps)) {
        changes.width = image->width;
        changes.height = image->height;
    }
    MendSegments(shape.strip, changes, &image->segments, &image->warnings);
    return true;
}

void MendForSides(std::vector<std::vector<uint8_t>>* segments, int32_t width, int32_t height,
                  std::vector<std::string>* warnings) {
    ExifChanges changes;
    changes.dropThumbnail = true;
    changes.width = width;
    changes.height = height;
    MendSegments(StripKinds{}, changes, segments, warnings);
}

}  // namespace tarnwell
