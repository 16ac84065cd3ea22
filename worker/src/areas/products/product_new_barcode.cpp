/*
 * Draws random 13-digit barcodes that start with 2 and end in an EAN-13 check digit, until one is
 * not carried by an active product of the shop. Nothing is reserved: the code is taken only once a
 * product is saved with it, and an archived product's code may be drawn again.
 */
#include <array>

#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/products/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::products {

using data::DomainError;
using nlohmann::json;

namespace {

constexpr int kTries = 50;

}  // namespace

// Expects digits only. Weights alternate 1 and 3 from the left: "2" and eleven zeros sum to 2,
// giving 8. The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
char ean13CheckDigit(std::string_view twelve) {
  int sum = 0;
  for (std::size_t i = 0; i < twelve.size(); ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string newInStoreBarcode(data::OperationContext& ctx) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::array<std::uint8_t, 11> random{};
    data::secureRandomFill(random.data(), random.size());
    std::string code = "2";
    // 250 is the largest multiple of 10 below 256: bytes above it are redrawn one by one so
    // that every digit is equally likely.
    for (std::uint8_t& byte : random) {
      while (byte >= 250) data::secureRandomFill(&byte, 1);
      code += static_cast<char>('0' + byte % 10);
    }
    code += ean13CheckDigit(code);
    if (!ctx.db().get("SELECT 1 FROM product WHERE org_id = ?1 AND archived_at IS NULL AND "
                      "lower(trim(barcode)) = ?2",
                      ctx.orgId(), code)) {
      return code;
    }
  }
  // The message repeats the value of kTries and must change with it.
  throw DomainError("product.barcode_exhausted", "no free barcode after 50 tries");
}

json productNewBarcode(Ctx& ctx, const ProductNewBarcodeArgs&) { return newInStoreBarcode(ctx); }

}  // namespace vorn::areas::products
