// Making an estimate or an invoice from a build.
#include "areas/builds/build_documents.hpp"

#include <set>

#include "areas/builds/build_records.hpp"
#include "areas/documents/services.hpp"
#include "areas/parties/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

using data::DomainError;
using nlohmann::json;

namespace {

// The serial number must belong to this shop and this product, be in stock and not be held by a
// project. It serves twice: to sort stored picks and to refuse an invoice's picks.
bool serialInStock(data::OperationContext& ctx, const std::string& serialId, const std::string& productId) {
  return ctx.db()
      .get("SELECT 1 FROM product_serial WHERE id = ?1 AND org_id = ?2 AND product_id = ?3 AND status = 'in_stock' "
           "AND cctv_project_id IS NULL",
           serialId, ctx.orgId(), productId)
      .has_value();
}

// Falls back to the id, so a pick whose row is gone can still be named in the stale list.
std::string serialText(data::OperationContext& ctx, const std::string& serialId) {
  auto row = ctx.db().get("SELECT serial FROM product_serial WHERE id = ?1", serialId);
  return row ? row->get<std::string>(0) : serialId;
}

// The contains test must come before the lookup, because reading a missing key of a const JSON
// object with [] is undefined. A missing or non-text value leaves the field unset.
std::optional<std::string> textOf(const json& extras, const char* key) {
  if (!extras.is_object() || !extras.contains(key) || !extras[key].is_string()) return std::nullopt;
  return extras[key].get<std::string>();
}

}  // namespace

// Checks the build, client, prices and serial numbers first, and only then creates the draft, so
// its own refusals come before createDraftDocument. An absent `picks` means the stored picks are
// used. A given map replaces them entirely: a part it leaves out gets no serial numbers, and an
// empty map clears them all.
MadeDocument makeDocumentFromBuild(data::OperationContext& ctx, const std::string& buildId, const std::string& type,
                                   const std::optional<std::string>& partyId,
                                   const std::optional<std::map<std::string, std::vector<std::string>>>& picks) {
  const bool invoice = type == "invoice";
  const StoredBuild build = loadBuild(ctx, buildId);
  // Void and sold are the only statuses refused, so a build that already has an estimate can get
  // another one or go on to an invoice.
  if (build.status == "void") throw DomainError("build.void", "This build was cancelled, so it cannot be sold.");
  if (build.status == "sold") {
    throw DomainError("build.already_sold", "This build is already sold on an invoice. Cancel that invoice to sell it again.");
  }
  const std::vector<StoredPart> parts = loadParts(ctx, buildId);
  if (parts.empty()) throw DomainError("build.empty", "Add parts to the build before making an estimate or invoice.");

  // A client passed by the caller wins over the one stored on the build. With neither, an invoice
  // is refused and an estimate goes to the walk-in client.
  std::optional<std::string> customer = partyId ? partyId : build.partyId;
  if (!customer) {
    if (invoice) throw DomainError("build.no_customer", "Choose a client for the build first.");
    customer = parties::walkInClient(ctx);
  }
  // Runs whichever way the client was found. A party of another shop, or one that is not a client,
  // is refused as if it did not exist.
  if (!ctx.db().get("SELECT 1 FROM party WHERE id = ?1 AND org_id = ?2 AND kind = 'client'", *customer,
                    ctx.orgId())) {
    throw DomainError("build.party_not_found", "This client no longer exists.", *customer);
  }

  // A pricing refusal is not caught here, so a build that buildDetail still opens with a
  // pricingError cannot be made into a document.
  const BuildPricing pricing = priceBuildParts(pricingInputOf(ctx, build, parts));

  // Serial numbers per part: the ones given, else the stored picks still in stock.
  MadeDocument made;
  std::map<std::string, std::vector<std::string>> chosen;
  if (picks) {
    for (const auto& [partId, serialIds] : *picks) {
      // An unknown part id is refused, since its serial numbers would otherwise be dropped without
      // a word.
      const bool known = std::any_of(parts.begin(), parts.end(), [&](const StoredPart& p) { return p.id == partId; });
      if (!known) throw DomainError("build.part_not_found", "This part is no longer on the build.", partId);
      chosen[partId] = serialIds;
    }
  }
  // Shared by all parts, so one serial number picked on two parts is refused just like one entered
  // twice on the same part.
  std::set<std::string> taken;
  for (const StoredPart& part : parts) {
    std::vector<std::string> serials;
    // Given picks are taken as they are and checked below. Stored picks are filtered first: those
    // that left stock go to the stale list and the document goes on without them, an invoice
    // included.
    if (picks) {
      if (auto found = chosen.find(part.id); found != chosen.end()) serials = found->second;
    } else {
      StalePicks stale{part.id, {}};
      for (const std::string& serialId : part.serialPicks) {
        if (serialInStock(ctx, serialId, part.productId)) serials.push_back(serialId);
        else stale.serials.push_back(serialText(ctx, serialId));
      }
      if (!stale.serials.empty()) made.stale.push_back(std::move(stale));
    }
    // Having fewer serial numbers than units is allowed, even none. The erase keeps an empty list
    // out of `chosen`, so the line built later leaves serialIds unset.
    if (serials.empty()) {
      chosen.erase(part.id);
      continue;
    }
    if (!ctx.db().get("SELECT 1 FROM product WHERE id = ?1 AND track_serials = 1", part.productId)) {
      throw DomainError("serial.not_tracked",
                        "This product is not tracked by serial number. Switch on Track Serial Numbers in the product "
                        "first.");
    }
    // Quantity is in thousandths and the division drops the fraction: 2500 allows two serial
    // numbers, so a third is refused, and 500 allows none.
    if (static_cast<std::int64_t>(serials.size()) > part.qty / 1000) {
      throw DomainError("serial.too_many", "There are more serial numbers than units on the line.", part.id);
    }
    for (const std::string& serialId : serials) {
      if (!taken.insert(serialId).second) {
        throw DomainError("serial.duplicate",
                          "This serial number is entered twice, or is already registered for the product.", serialId);
      }
      // Only an invoice needs the stock, so an estimate may name a given serial number that is not
      // in stock.
      if (invoice && !serialInStock(ctx, serialId, part.productId)) {
        throw DomainError("serial.unavailable",
                          "This serial number is not in stock, so it cannot be sold. Pick another one.", serialId);
      }
    }
    chosen[part.id] = std::move(serials);
  }

  documents::DraftInput input;
  input.type = type;
  input.partyId = *customer;
  input.issueDate = todayOf(ctx);
  // Discounts are set per line because pricing has already worked out a discount for each part.
  // The residual goes in as the document's adjustment, beside the lines.
  input.discountLevel = "item";
  input.adjustment = pricing.residual;
  input.note = build.note;
  input.terms = textOf(build.extras, "terms");
  input.headNote = textOf(build.extras, "headNote");
  input.footNote = textOf(build.extras, "footNote");
  input.signature = textOf(build.extras, "signature");
  input.imageDescription = textOf(build.extras, "imageDescription");
  // A build without extras leaves the image and custom fields as DraftInput sets them. With
  // extras, a missing imageShowOnPdf counts as true and a missing imageSize as "small".
  if (build.extras.is_object()) {
    if (build.extras.contains("images")) input.images = build.extras["images"].get<std::vector<std::string>>();
    input.imageShowOnPdf = build.extras.value("imageShowOnPdf", true);
    input.imageSize = build.extras.value("imageSize", std::string("small"));
    if (build.extras.contains("customFields")) {
      std::vector<documents::CustomValue> fields;
      for (const json& field : build.extras["customFields"]) {
        // at() throws when a key is missing, so each stored custom field needs both a label and a
        // value.
        fields.push_back({field.at("label").get<std::string>(), field.at("value").get<std::string>()});
      }
      input.customFields = fields;
    }
  }
  std::vector<documents::DraftInputLine> lines;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const StoredPart& part = parts[i];
    documents::DraftInputLine line;
    line.productId = part.productId;
    line.description = part.note ? part.description + "\n" + *part.note : part.description;
    line.unit = ctx.db().get("SELECT unit FROM product WHERE id = ?1", part.productId)->get<std::string>(0);
    line.qty = part.qty;
    line.rate = pricing.lines[i].rate;
    // A zero discount is left unset instead of being sent as a discount of 0.
    if (pricing.lines[i].lineDiscount) line.discount = documents::discountToJson(pricing.lines[i].lineDiscount);
    line.taxIds = partTaxIds(ctx, part);
    // Rates stored with the part travel beside its tax ids; a part without them leaves taxRates
    // unset.
    if (part.taxes.is_object() && part.taxes.contains("rates")) {
      line.taxRates = part.taxes["rates"].get<std::map<std::string, std::int64_t>>();
    }
    // buildDelete and buildDetail find a build's documents through the build id on the document's
    // lines, so each line has to carry it.
    line.buildId = build.id;
    line.buildPartId = part.id;
    if (auto found = chosen.find(part.id); found != chosen.end()) line.serialIds = found->second;
    lines.push_back(std::move(line));
  }
  input.lines = std::move(lines);
  made.id = documents::createDraftDocument(ctx, input);

  // Only a client passed by the caller is saved on the build, and only if it had none. The walk-in
  // client is never stored there, and a client already on the build is not replaced.
  if (!build.partyId && partyId) {
    ctx.db().run("UPDATE pc_build SET party_id = ?2, version = version + 1, updated_at = ?3 WHERE id = ?1", build.id,
                 *partyId, ctx.now());
  }
  return made;
}

}  // namespace vorn::areas::builds
