/*
 * Turns lists of sizes and colours into variant products of one parent, one for each combination.
 * The parent is checked first, then the options are cleaned and the rates checked. Each
 * combination is compared by its folded options with the variants the parent already has: an
 * active match is skipped, an archived one is brought back, and otherwise a new row is copied from
 * the parent.
 */
#include <algorithm>

#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::products {

using data::Database;
using data::DomainError;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxOptionLength = 30;
constexpr std::size_t kMaxVariants = 400;

// Cleans one option list, keeping the given order and the first spelling of options that fold to
// the same key, so "Red" followed by "red" leaves "Red". Blank entries are dropped, and an absent
// list gives an empty result.
std::vector<std::string> options(const std::optional<std::vector<std::string>>& list) {
  std::vector<std::string> out;
  std::vector<std::string> seen;
  if (!list) return out;
  for (const std::string& item : *list) {
    std::string option = data::singleSpaced(data::trimText(item));
    if (option.empty()) continue;
    std::size_t length = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top two bits and are
    // left out, so a two-byte "é" adds 1.
    for (unsigned char c : option) length += (c & 0xC0) != 0x80;
    if (length > kMaxOptionLength) {
      throw DomainError("product.variant_option_too_long", "option " + option + " too long");
    }
    std::string key = data::foldName(option);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    out.push_back(std::move(option));
  }
  return out;
}

// An absent rate passes through and later means the parent's own rate; zero is accepted. The
// result refers to the argument itself, so the argument must outlive it unless the caller copies.
const std::optional<data::Money>& rateArg(const std::optional<data::Money>& rate) {
  if (rate && *rate < 0) throw DomainError("product.invalid_number", "a rate must be a whole number", *rate);
  return rate;
}

}  // namespace

json variantMake(Ctx& ctx, const VariantMakeArgs& args) {
  Database& db = ctx.db();
  const std::string& parentId = args.productId;
  auto parent = db.get(
      "SELECT name, parent_product_id, archived_at, kind, partner_id FROM product WHERE id = ?1 AND "
      "org_id = ?2",
      parentId, ctx.orgId());
  if (!parent) throw DomainError("product.not_found", "product " + parentId + " not found");
  requireProductChange(ctx, {parent->get<std::optional<std::string>>(4)});
  if (!parent->isNull(1)) throw DomainError("product.variant_depth", "a variant of a variant");
  if (!parent->isNull(2)) {
    throw DomainError("document.archived_reference", "product " + parentId + " is archived");
  }
  if (parent->get<std::string>(3) == "service") {
    throw DomainError("product.service_tracking", "a service has no variants");
  }
  std::vector<std::string> sizes = options(args.sizes);
  std::vector<std::string> colours = options(args.colours);
  if (sizes.empty() && colours.empty()) {
    throw DomainError("product.variant_options_required", "no sizes or colours");
  }
  // A blank option stands in for an empty list so that the nested loops still run: sizes S and M
  // without colours give 2 x 1 = 2 combinations.
  if (sizes.empty()) sizes.emplace_back();
  if (colours.empty()) colours.emplace_back();
  // The limit is on combinations asked for, including those that already exist: 20 x 20 = 400
  // passes, 21 x 20 = 420 is refused.
  if (sizes.size() * colours.size() > kMaxVariants) {
    throw DomainError("product.too_many_variants", "too many combinations");
  }
  const auto saleRate = rateArg(args.saleRate);
  const auto buyRate = rateArg(args.buyRate);
  const auto parentName = parent->get<std::string>(0);

  // The parent's variants with their folded options.
  struct Known {
    std::string id;
    std::string size;
    std::string colour;
    bool active;
    std::int64_t archivedAt;
  };
  // Stored nulls are read as empty text so that they match the blank option. The newest archived
  // rows come before older ones, so the search for an archived match finds the one archived last.
  std::vector<Known> known;
  for (const data::Row& row : db.all(
           "SELECT id, variant_size, variant_colour, archived_at FROM product "
           "WHERE parent_product_id = ?1 ORDER BY archived_at DESC, id",
           parentId)) {
    known.push_back({row.get<std::string>(0),
                     data::foldName(row.get<std::optional<std::string>>(1).value_or("")),
                     data::foldName(row.get<std::optional<std::string>>(2).value_or("")),
                     row.isNull(3), row.get<std::optional<std::int64_t>>(3).value_or(0)});
  }

  int made = 0;
  for (const std::string& size : sizes) {
    for (const std::string& colour : colours) {
      const std::string sizeKey = data::foldName(size);
      const std::string colourKey = data::foldName(colour);
      // Both options must match: size S without a colour is a different variant from size S in
      // red.
      auto same = [&](const Known& k) { return k.size == sizeKey && k.colour == colourKey; };
      if (std::any_of(known.begin(), known.end(),
                      [&](const Known& k) { return k.active && same(k); })) {
        continue;
      }
      const std::string name = variantName(parentName, size, colour);
      auto archived = std::find_if(known.begin(), known.end(),
                                   [&](const Known& k) { return !k.active && same(k); });
      // When an archived variant is about to come back, its id goes along with the name; a new
      // variant has no row yet and passes none.
      checkNameFree(db, ctx.orgId(), name,
                    archived != known.end() ? std::optional(archived->id) : std::nullopt);
      if (archived != known.end()) {
        // Only the archive mark and the name change here. The variant keeps its own rates and
        // taxes, since the rates in the arguments are used for new rows alone.
        db.run(
            "UPDATE product SET archived_at = NULL, name = ?2, updated_at = ?3, "
            "version = version + 1 WHERE id = ?1",
            archived->id, name, ctx.now());
        archived->active = true;
        ++made;
        continue;
      }
      const std::string id = data::newId();
      // The parent row supplies whatever the arguments don't. A null rate falls back to the
      // parent's, while a rate of 0 is stored as 0. Blank options are stored as null, and the code
      // and barcode are not copied from the parent.
      db.run(
          "INSERT INTO product (id, org_id, name, unit, sale_rate, buy_rate, inventory_enabled, "
          "allow_fraction, category_id, supplier_id, description, image_uri, brand, model, "
          "specs, warranty_value, warranty_unit, track_serials, batch_mode, track_made_on, kind, "
          "partner_id, parent_product_id, variant_size, variant_colour, created_at, updated_at) "
          "SELECT ?1, org_id, ?2, unit, coalesce(?3, sale_rate), coalesce(?4, buy_rate), "
          "inventory_enabled, allow_fraction, category_id, supplier_id, description, image_uri, "
          "brand, model, specs, warranty_value, warranty_unit, track_serials, batch_mode, "
          "track_made_on, kind, partner_id, id, ?5, ?6, ?7, ?7 FROM product WHERE id = ?8",
          id, name, saleRate, buyRate, size.empty() ? data::Param(nullptr) : data::Param(size),
          colour.empty() ? data::Param(nullptr) : data::Param(colour), ctx.now(), parentId);
      // Taxes are in a table of their own, so the copy of the product row does not bring them
      // along.
      db.run(
          "INSERT INTO product_tax (product_id, tax_id, rate_bp) SELECT ?1, tax_id, rate_bp "
          "FROM product_tax WHERE product_id = ?2",
          id, parentId);
      known.push_back({id, sizeKey, colourKey, true, 0});
      ++made;
    }
  }
  // The parent's version rises even when every combination already existed and nothing was made.
  db.run("UPDATE product SET version = version + 1, updated_at = ?2 WHERE id = ?1", parentId,
         ctx.now());
  // Counts new variants and those brought back from the archive alike, but not the skipped ones.
  return {{"made", made}};
}

}  // namespace vorn::areas::products
