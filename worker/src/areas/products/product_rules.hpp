// The rules shared by the product operations: the product input read from the page, its
// checks in the order users meet them, the shop's settings the products area reads, the
// product fields of each shop type, and the variant name pattern. Runs on the data worker
// thread inside the calling operation's transaction.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"
#include "data/operation_context.hpp"
#include "areas/products/shapes.generated.hpp"

namespace vorn::areas::products {

// A product's values as stored (create: the defaults of the table).
struct ProductValues {
  std::string name;
  std::optional<std::string> code;
  std::optional<std::string> barcode;
  std::string unit;
  std::int64_t saleRate = 0;
  std::int64_t buyRate = 0;
  bool inventoryEnabled = false;
  bool allowFraction = true;
  std::int64_t minStock = 0;
  std::int64_t openingQty = 0;
  std::int64_t openingCost = 0;
  std::optional<std::string> openingDate;
  std::optional<std::string> categoryId;
  std::optional<std::string> supplierId;
  std::optional<std::string> description;
  std::optional<std::string> imageUri;
  std::optional<std::string> brand;
  std::optional<std::string> model;
  std::optional<std::string> specs;
  std::int64_t warrantyValue = 0;
  std::string warrantyUnit = "months";
  bool trackSerials = false;
  std::string batchMode = "off";
  bool trackMadeOn = false;
  std::optional<std::string> parentProductId;
  std::optional<std::string> variantSize;
  std::optional<std::string> variantColour;
  std::string kind = "item";
  std::int64_t commissionBp = 0;
  std::optional<std::string> partnerId;
};

// The stored values of a product of the shop, or none.
// Who may create, change or archive a product: staff holding "products.manage", or a staff
// member linked to a partner for that partner's products (each of `partners`, the product's
// partner before and after the change, is the linked partner). "permission.denied" otherwise.
void requireProductChange(data::OperationContext& ctx,
                          std::initializer_list<std::optional<std::string>> partners);

std::optional<ProductValues> loadProduct(data::Database& db, const std::string& orgId,
                                         const std::string& id);

// Overlays the page's `input` on `base`: absent keys keep `base`, a null text clears it.
ProductValues mergeInput(ProductValues base, const ProductInput& input);

// Every check of a product save, in order, against the shop's other active products
// (`selfId` is left out). Trims the texts it checks.
void checkProduct(data::Database& db, const std::string& orgId, ProductValues& values,
                  const std::optional<std::string>& selfId);

// The name taken check alone (duplicate names compare by the worker's name rule).
void checkNameFree(data::Database& db, const std::string& orgId, const std::string& name,
                   const std::optional<std::string>& selfId);

// Replaces the product's taxes; "tax.invalid_rate", "tax.not_found".
void setProductTaxes(data::Database& db, const std::string& orgId, const std::string& productId,
                     const std::vector<ProductTax>& taxes);

// The organization's settings object ({} when unset or not JSON).
nlohmann::json shopSettings(data::Database& db, const std::string& orgId);

inline constexpr std::array<std::string_view, 18> kProductFields = {
    "image",   "name",     "code",         "category", "brand",    "model",
    "specs",   "unit",     "description",  "saleRate", "buyRate",  "warranty",
    "trackSerials", "batch", "variants",   "taxes",    "barcode",  "inventory"};
inline constexpr std::array<std::string_view, 6> kShopTypes = {"general",  "grocery",  "clothing",
                                                                "hardware", "computer", "mobile"};
bool isAlwaysShown(std::string_view field);
// The fields of a shop type, in display order (an unknown type reads as general); the
// views point into kProductFields.
std::vector<std::string_view> shopTypeFields(std::string_view shopType);
std::string shopTypeOf(const nlohmann::json& settings);
// {show, hide} from the settings' `productFields` (text or object); empty lists when unset.
nlohmann::json fieldOverrides(const nlohmann::json& settings);
// The visible fields: the shop type's, plus show, minus hide (never the always-shown ones).
std::vector<std::string> visibleFields(const nlohmann::json& settings);

// A variant's name: "Shirt (M, Blue)"; the parts present only.
std::string variantName(const std::string& parent, const std::string& size,
                        const std::string& colour);

// The EAN-13 check digit of 12 digits (weights 1 and 3 from the first digit).
char ean13CheckDigit(std::string_view twelve);

// The product as the pages read it (camelCase).
nlohmann::json productJson(const data::Row& row);

}  // namespace vorn::areas::products
