// A new shop's database made when the program was built: the bytes of newShopImage(), every
// migration of this build run on an empty database (worker/prepared/write_new_shop.cpp
// writes them; the library vorn_prepared_new_shop holds them). The host hands them to the
// worker (WorkerOptions::newShopImage) so that a first start writes them as the new file.
#pragma once

#include <cstdint>
#include <span>

namespace vorn::data {

std::span<const std::uint8_t> preparedNewShop();

}  // namespace vorn::data
