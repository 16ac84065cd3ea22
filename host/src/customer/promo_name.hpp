// The promo picture name rule: "promo-", part A, "-", part B, ".", extension, where A and B
// are 1 to 16 lower-case ASCII letters or digits and the extension is png, jpg or webp.
// Pure, any thread.
#pragma once

#include <string_view>

namespace vorn::host {

bool isPromoName(std::string_view name);

}  // namespace vorn::host
