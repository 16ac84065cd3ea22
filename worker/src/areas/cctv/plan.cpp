// Checking and writing a project's planned items (see plan.hpp).
#include "areas/cctv/plan.hpp"

#include <set>

#include "areas/documents/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

namespace {

// The largest planned rate of an item, in minor units.
constexpr Money kMaxRate = 9'999'999'999;

// Refusals of a planned item share this one code; detail names the field at fault.
[[noreturn]] void invalidItem(const std::string& detail) {
  throw DomainError("cctv.invalid_item", "This item is not valid.", detail);
}

// Text made only of blanks gives an empty string, which the callers treat as not filled in. For
// two spaces, "Gate" and one space, first is 2 and last is 5, so 5 - 2 + 1 = 4 characters are
// kept.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Blank fields are refused before the lookup, so the user is told to choose a customer rather than
// that the customer is gone. The party must be a client of the caller's own organisation.
void checkDetails(data::OperationContext& ctx, const CctvProjectInput& input) {
  if (trimmed(input.name).empty()) throw DomainError("cctv.name_required", "Enter a project name.");
  if (trimmed(input.partyId).empty()) throw DomainError("cctv.party_required", "Choose a customer for the project.");
  if (!ctx.db().get("SELECT 1 FROM party WHERE id = ?1 AND org_id = ?2 AND kind = 'client'", input.partyId,
                    ctx.orgId())) {
    throw DomainError("cctv.party_not_found", "This customer no longer exists.");
  }
}

// Goes over the input twice. The first loop only checks, comparing each line with the stored items
// and the project's moves; then stored items missing from the input are deleted, and the second
// loop updates or inserts the rest. The input is therefore the whole plan, not a list of changes:
// leaving an item out removes it.
void savePlan(data::OperationContext& ctx, const std::string& projectId, const CctvProjectInput& input) {
  auto& db = ctx.db();
  const std::vector<Item> before = loadItems(ctx, projectId);
  const std::vector<Move> moves = loadMoves(ctx, projectId);
  std::set<std::string> kept;
  for (const CctvItemInput& in : input.items) {
    const Item* old = nullptr;
    if (in.itemId) {
      for (const Item& item : before) {
        if (item.id == *in.itemId) old = &item;
      }
      // An id that is not among this project's items is refused, and so is one given twice, as the
      // second insert into kept fails. kept later decides which stored items are deleted.
      if (!old || !kept.insert(*in.itemId).second) invalidItem("item");
    }
    if (in.qty <= 0) invalidItem("qty");
    if (in.rate < 0 || in.rate > kMaxRate) invalidItem("rate");
    auto product = db.get(
        "SELECT name, unit, kind, allow_fraction, archived_at IS NOT NULL, track_serials FROM product "
        "WHERE id = ?1 AND org_id = ?2",
        in.productId, ctx.orgId());
    if (!product) invalidItem("product");
    const bool archived = product->get<std::int64_t>(4) != 0;
    // An archived product may stay on the item that already has it, but cannot be chosen for a new
    // item or put in place of another product.
    if (archived && !(old && old->productId == in.productId)) invalidItem("product");
    // Quantities are in thousandths: for a product without fractions 2000 passes and 2500 is
    // refused.
    if (product->get<std::int64_t>(3) == 0 && in.qty % 1000 != 0) invalidItem("qty");
    const bool service = product->get<std::string>(2) == "service";
    for (const std::string& taxId : in.taxIds.value_or(std::vector<std::string>{})) {
      if (!db.get("SELECT 1 FROM tax WHERE id = ?1 AND org_id = ?2", taxId, ctx.orgId())) invalidItem("tax");
    }
    if (in.discount) {
      if (in.discount->kind == "percent" && in.discount->value > 10000) invalidItem("discount");
      // An amount is held against the figure for this item's own rate and quantity, so lowering
      // the quantity can make an unchanged discount invalid.
      if (in.discount->kind == "amount" && in.discount->value > data::qtyAmount(in.rate, in.qty)) invalidItem("discount");
    }
    if (in.warranty && !service) {
      // A unit other than days or months falls to the last limit, 10.
      const std::int64_t max = in.warranty->unit == "days" ? 3650 : in.warranty->unit == "months" ? 120 : 10;
      if (in.warranty->value > max) invalidItem("warranty");
    }
    const std::vector<std::string> picks = in.serialIds.value_or(std::vector<std::string>{});
    if (!picks.empty()) {
      // Fewer picks than units are allowed, but not more: three picks need a qty of at least 3000.
      // The product must also track serial numbers.
      if (product->get<std::int64_t>(5) == 0 || static_cast<Quantity>(picks.size()) * 1000 > in.qty) invalidItem("serials");
      for (const std::string& serialId : picks) {
        if (!db.get("SELECT 1 FROM product_serial WHERE id = ?1 AND product_id = ?2", serialId, in.productId)) {
          invalidItem("serials");
        }
      }
    }
    // Checked for goods too, although the second loop stores a technician only on a service.
    if (in.technicianId && !db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2", *in.technicianId, ctx.orgId())) {
      throw DomainError("staff.not_found", "This staff member no longer exists.");
    }
    if (in.commission) {
      const bool ok = in.commission->kind == "percent"
                          ? in.commission->value > 0 && in.commission->value <= documents::kCommissionPercentMaxBp
                          : in.commission->value > 0;
      if (!ok) throw DomainError("commission.invalid_value", "Enter a commission above 0.");
    }
    if (old) {
      const bool moved = std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.itemId == old->id; });
      // Moves refer to the item and not to the product, so changing the product would make past
      // moves speak of something else.
      if (moved && old->productId != in.productId) {
        throw DomainError("cctv.item_has_moves", "This item was already sent to the site, so it cannot be removed.");
      }
      const Quantity atSite = siteOf(moves, old->id).atSite();
      // Both tests are needed. With 5000 planned and 4000 at the site, 4500 passes and 3000 is
      // refused. Where 6000 is already at the site against a plan of 5000, saving 5000 again still
      // passes, since nothing is lowered.
      if (in.qty < old->qty && in.qty < atSite) {
        throw DomainError("cctv.qty_below_sent", "The quantity cannot be less than what was already sent.");
      }
    }
  }
  for (const Item& item : before) {
    if (kept.count(item.id)) continue;
    if (std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.itemId == item.id; })) {
      throw DomainError("cctv.item_has_moves", "This item was already sent to the site, so it cannot be removed.");
    }
    db.run("DELETE FROM cctv_project_item WHERE id = ?1", item.id);
  }
  int position = 0;
  for (const CctvItemInput& in : input.items) {
    // Positions are numbered from 1 in input order on each save, so reordering the form is enough
    // to reorder the plan.
    ++position;
    auto product = db.get("SELECT name, unit, kind FROM product WHERE id = ?1", in.productId);
    std::string description = product->get<std::string>(0);
    // The note is stored as further text under the product name, not in a column of its own.
    if (in.note && !trimmed(*in.note).empty()) description += "\n" + trimmed(*in.note);
    const bool service = product->get<std::string>(2) == "service";
    const json taxes = in.taxIds.value_or(std::vector<std::string>{});
    const std::vector<std::string> pickList = in.serialIds.value_or(std::vector<std::string>{});
    // No picks are stored as NULL, whereas an empty tax list is stored as the text [].
    const std::optional<std::string> picks =
        pickList.empty() ? std::nullopt : std::optional<std::string>(json(pickList).dump());
    std::optional<std::string> discountKind;
    std::int64_t discountValue = 0;
    // A discount of 0 is stored like no discount: no kind and value 0.
    if (in.discount && in.discount->value > 0) {
      discountKind = in.discount->kind;
      discountValue = in.discount->value;
    }
    std::optional<std::int64_t> warrantyValue;
    std::optional<std::string> warrantyUnit;
    // Goods carry a warranty; technician and commission below belong to services. What does not
    // fit the product's kind stays empty, so an update that swaps the product also clears the old
    // values.
    if (in.warranty && !service) {
      warrantyValue = in.warranty->value;
      warrantyUnit = in.warranty->unit;
    }
    std::optional<std::string> commissionKind;
    std::int64_t commissionValue = 0;
    if (in.commission && service) {
      commissionKind = in.commission->kind;
      commissionValue = in.commission->value;
    }
    const std::optional<std::string> technician = service ? in.technicianId : std::nullopt;
    if (in.itemId) {
      // SQL reads the old row throughout SET, so the CASE compares the former product with the new
      // one, even though product_id is set in the same statement. A changed product leaves
      // remaining_note NULL, as the CASE has no ELSE.
      db.run(
          "UPDATE cctv_project_item SET position = ?2, remaining_note = CASE WHEN product_id = ?3 THEN "
          "remaining_note END, product_id = ?3, description = ?4, unit = ?5, qty = ?6, rate = ?7, "
          "discount_kind = ?8, discount_value = ?9, taxes = ?10, serial_picks = ?11, warranty_value = ?12, "
          "warranty_unit = ?13, technician_id = ?14, commission_kind = ?15, commission_value = ?16 WHERE id = ?1",
          *in.itemId, position, in.productId, description, product->get<std::string>(1), in.qty, in.rate,
          discountKind, discountValue, taxes.dump(), picks, warrantyValue, warrantyUnit, technician,
          commissionKind, commissionValue);
    } else {
      db.run(
          "INSERT INTO cctv_project_item (id, project_id, position, product_id, description, unit, qty, rate, "
          "discount_kind, discount_value, taxes, serial_picks, warranty_value, warranty_unit, service, "
          "technician_id, commission_kind, commission_value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
          "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
          data::newId(), projectId, position, in.productId, description, product->get<std::string>(1), in.qty,
          in.rate, discountKind, discountValue, taxes.dump(), picks, warrantyValue, warrantyUnit, service ? 1 : 0,
          technician, commissionKind, commissionValue);
    }
  }
}

}  // namespace vorn::areas::cctv
