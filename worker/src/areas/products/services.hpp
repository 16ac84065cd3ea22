// Product reads and writes other areas call: the search behind the pickers, the sizes and
// colours of a product, and making a product from another area's form (a service typed in
// a document line). Run on the data worker thread inside the caller's transaction.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "areas/products/product_scan.hpp"
#include "data/database.hpp"
#include "data/operation_context.hpp"
#include "data/paging.hpp"

namespace vorn::areas::products {

// What a picker is choosing a product for.
enum class ProductPick {
  kAny,
  kItem,         // items only
  kService,      // services only
  kPurchasable,  // what can be bought: items, and services that track inventory
};

struct ProductSearch {
  std::string text;
  int limit = 20;
  ProductPick pick = ProductPick::kAny;
  std::optional<std::string> kind = {};  // "item" or "service"
  bool inventoryOnly = false;
};

// The shop's products that are not archived: those whose code or barcode equals the text
// (ignoring case and outer spaces) first, then those whose name or code contains it taken
// literally, each group in name order; at most `limit` rows (none when it is below 1). An
// empty text matches every product. Rows are product rows in camelCase.
std::vector<nlohmann::json> searchProducts(data::OperationContext& ctx, const ProductSearch& search);

// One page of the shop's active products for a list that loads while scrolling: with a
// text, the products searchProducts finds, in its order; without one, the products of a
// category (none: those without a category; every product with `anyCategory`) in name
// order. Answers {rows, more}; each row is a product row in camelCase with its `cursor`, the
// position the next page starts after.
struct ProductPageQuery {
  std::string text;
  std::optional<std::string> categoryId;
  bool anyCategory = false;
  data::PageRequest page;
};
nlohmann::json searchProductsPage(data::OperationContext& ctx, const ProductPageQuery& query);

// Every size and colour of a product, archived ones included (flagged `archived`), in the
// order they were made.
std::vector<nlohmann::json> variantsOf(data::OperationContext& ctx, const std::string& parentId);
// Whether the product has a size or colour that is not archived.
bool hasVariants(data::OperationContext& ctx, const std::string& parentId);

// Creates a product from a product input (the keys of the product form, for example
// {name, kind: "service", unit, saleRate}) with every rule of a product save, and answers
// the stored product row in camelCase.
nlohmann::json createProduct(data::OperationContext& ctx, const nlohmann::json& input);

// A free in-store EAN-13 barcode: "2", 11 random digits and the check digit, drawn again
// while an active product of the shop has it; "product.barcode_exhausted" after 50 draws.
std::string newInStoreBarcode(data::OperationContext& ctx);
// The EAN-13 check digit of 12 digits (weights 1 and 3 from the first digit).
char ean13CheckDigit(std::string_view twelve);
// What a scanned or typed code finds (lookupCode, product_scan.hpp) is used as it is.

}  // namespace vorn::areas::products
