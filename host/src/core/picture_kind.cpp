/*
 * Compares the leading bytes with three fixed signatures and returns the matching type, or nullopt
 * when none fits.
 */
#include "core/picture_kind.hpp"

namespace vorn::host {

std::optional<PictureKind> sniffPicture(std::string_view b) {
  if (b.size() >= 3 && b.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3))
    return PictureKind{"image/jpeg", "jpg"};
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8))
    return PictureKind{"image/png", "png"};
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP")
    return PictureKind{"image/webp", "webp"};
  return std::nullopt;
}

}  // namespace vorn::host
