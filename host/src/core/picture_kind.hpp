// Recognises a picture by its first bytes: JPEG, PNG or WebP. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::host {

struct PictureKind {
  std::string mime;       // "image/jpeg", "image/png", "image/webp"
  std::string extension;  // "jpg", "png", "webp"
};

// Tests JPEG (FF D8 FF), then PNG (its 8-byte signature), then WebP ("RIFF" ... "WEBP").
std::optional<PictureKind> sniffPicture(std::string_view bytes);

}  // namespace vorn::host
