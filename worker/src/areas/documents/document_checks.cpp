// The reference and source checks every save of a document runs, and the service-cost
// snapshot of its lines.
#include <map>
#include <set>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/taxes.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

namespace {

// A product line that continues no source line and is new, or named another product
// before the edit.
bool newlyUses(const LineInput& line, const PreviousState* previous) {
  // A line taken from a source document never counts as new use, so an order for a product
  // archived since then can still be invoiced.
  if (!line.productId || line.sourceLineId) return false;
  if (!previous || !line.lineId) return true;
  auto stored = previous->lines.find(*line.lineId);
  // A line id the stored document does not hold is treated like a new line. A known line counts as
  // new use only when its product changed, so saving an old document again does not trip over
  // products archived after it was written.
  return stored == previous->lines.end() || stored->second.productId != line.productId;
}

bool takesTechnician(std::string_view type) {
  return type == "invoice" || type == "estimate" || type == "sale_order" || type == "delivery_note";
}

}  // namespace

// Checks what the input refers to in turn: repeated taxes, party, products, technicians and last
// the taxes, whose resolved list is the return value for the totals. The first failure throws, and
// nothing is written here. A null `previous` means there is no stored state to compare with, so
// each product line without a source line is checked as new use.
std::vector<TotalsTax> checkDocumentReferences(data::OperationContext& ctx, const DocumentInput& input,
                                               const PreviousState* previous) {
  auto& db = ctx.db();
  const DocKind& kind = kindOf(input.type);
  for (const LineInput& line : input.lines) {
    // The set starts afresh for each line: tax A on two lines is fine, A twice on one line is
    // refused.
    std::set<std::string> seen;
    for (const std::string& id : line.taxIds) {
      if (!seen.insert(id).second) {
        throw DomainError("document.duplicate_tax", "The same tax is applied twice to a line");
      }
    }
  }

  auto party = db.get("SELECT name, kind, archived_at FROM party WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                      input.partyId);
  if (!party) throw DomainError("document.invalid_reference", "Unknown party");
  const std::string partyName = party->get<std::string>(0);
  // An archived party still passes in two cases: a return, which must keep the party of its
  // source, and an edit that leaves the stored party as it was.
  if (!party->isNull(2) && !isReturn(input.type) && !(previous && previous->partyId == input.partyId)) {
    throw DomainError("document.archived_reference", partyName + " is archived");
  }
  const std::string partyKind = party->get<std::string>(1);
  if (partyKind != kind.partyKind) {
    throw DomainError("document.party_kind_mismatch", "A " + std::string(kind.title) + " needs a " +
                                                          std::string(kind.partyKind) + ", not a " + partyKind);
  }

  // Each distinct product is read once; a document names few products on many lines.
  std::map<std::string, data::Row, std::less<>> products;
  // Holds the products that are newly used by at least one line; the variant check further down
  // reads it again.
  std::set<std::string> checked;
  for (const LineInput& line : input.lines) {
    if (!line.productId) continue;
    auto known = products.find(*line.productId);
    if (known == products.end()) {
      std::optional<data::Row> row = inventory::productRow(ctx, *line.productId);
      if (!row) throw DomainError("document.invalid_reference", "Unknown product " + *line.productId);
      known = products.emplace(*line.productId, std::move(*row)).first;
    }
    const data::Row& product = known->second;
    // The order of the two tests matters. If an unchanged line and a new line both name product P,
    // the unchanged one must not put P into `checked`, or the new line would be skipped and an
    // archived P let through.
    if (!newlyUses(line, previous) || !checked.insert(*line.productId).second) continue;
    const std::string name = product.get<std::string>("name");
    if (!std::holds_alternative<std::nullptr_t>(product.value("archived_at"))) {
      throw DomainError("document.archived_reference", name + " is archived");
    }
    // Only a service without inventory is barred from a purchase kind; one with
    // `inventory_enabled` set passes.
    if (kind.purchaseKind && product.get<std::string>("kind") == "service" && !product.get<bool>("inventory_enabled")) {
      throw DomainError("document.service_not_bought", name + " is a service and cannot be bought", name);
    }
  }
  for (const std::string& productId : checked) {
    // Only newly used products are asked, so an old line may keep a product that has been given
    // variants since.
    if (inventory::hasLiveVariants(ctx, productId)) {
      const std::string name =
          db.get("SELECT name FROM product WHERE id = ?1", productId)->get<std::string>(0);
      throw DomainError("product.variant_parent", "Choose a size or colour of this product", name);
    }
  }

  const bool anyTechnician =
      std::any_of(input.lines.begin(), input.lines.end(), [](const LineInput& l) { return l.staffId.has_value(); });
  // Staff ids are all looked up before any product is, so an unknown staff member is reported
  // ahead of a line that is not a service.
  if (anyTechnician) {
    auto serviceOnly = [] {
      return DomainError("document.technician_service_only", "A technician is named on a service line of a sale");
    };
    if (!takesTechnician(input.type)) throw serviceOnly();
    for (const LineInput& line : input.lines) {
      if (line.staffId && !db.get("SELECT 1 FROM staff WHERE org_id = ?1 AND id = ?2", ctx.orgId(), *line.staffId)) {
        throw DomainError("staff.not_found", "Staff member not found");
      }
    }
    for (const LineInput& line : input.lines) {
      if (!line.staffId) continue;
      auto product = line.productId ? db.get("SELECT kind FROM product WHERE id = ?1", *line.productId)
                                    : std::optional<data::Row>();
      // A free-text line has no product and is refused here just like a line for goods.
      if (!product || product->get<std::string>(0) != "service") throw serviceOnly();
      if (line.commission) {
        const Commission& c = *line.commission;
        // Both kinds need a whole number from 0 up to `data::SAFE_MAX`, and a percent also stops
        // at 10000: 10000 passes, 10001 does not. A commission is looked at only on a line that
        // names a technician.
        const bool valid = (c.kind == "percent" || c.kind == "amount") && c.value.whole && c.value.value >= 0 &&
                           c.value.value <= data::SAFE_MAX && (c.kind != "percent" || c.value.value <= 10000);
        if (!valid) throw DomainError("commission.invalid_value", "Commission must be above 0");
      }
    }
  }

  std::vector<TaxUseLine> uses;
  uses.reserve(input.lines.size());
  for (const LineInput& line : input.lines) {
    TaxUseLine use{line.taxIds, line.taxRates, line.sourceLineId.has_value(), std::nullopt};
    // The taxes the stored line had go along with the new ones; for a new line or a new document
    // `previousTaxIds` stays empty.
    if (previous && line.lineId) {
      if (auto stored = previous->lines.find(*line.lineId); stored != previous->lines.end()) {
        use.previousTaxIds = stored->second.taxIds;
      }
    }
    uses.push_back(std::move(use));
  }
  return checkDocumentTaxes(db, ctx.orgId(), uses, input.taxRates);
}

// Checks that the document may be made from its source and that its lines continue lines of that
// source. `self` is the id of the document being saved, so that its own stored lines do not count
// against what is left; null excludes nothing.
void checkDocumentSource(data::OperationContext& ctx, const DocumentInput& input, const std::string* self) {
  auto& db = ctx.db();
  const DocKind& kind = kindOf(input.type);
  if (input.type == "credit_note") {
    throw DomainError("document.credit_note_from_return_only", "A credit note is created by issuing a sales return");
  }
  if (!input.sourceDocumentId) {
    if (kind.sourceRequired) {
      throw DomainError("document.invalid_source",
                        "A " + std::string(kind.title) + " must be created from the document it returns");
    }
    return;
  }
  auto source = db.get("SELECT type, status, party_id FROM document WHERE org_id = ?1 AND id = ?2 "
                       "AND deleted_at IS NULL",
                       ctx.orgId(), *input.sourceDocumentId);
  const std::string sourceType = source ? source->get<std::string>(0) : "";
  // A source that is deleted, belongs to another organization or has the wrong type gives the same
  // error. Past this point `source` holds a row.
  if (!source || std::find(kind.madeFrom.begin(), kind.madeFrom.end(), sourceType) == kind.madeFrom.end()) {
    throw DomainError("document.invalid_source", "A " + std::string(kind.title) + " cannot be created from that document");
  }
  // Only an issued document is a source: a draft may still change and a void one is gone.
  if (source->get<std::string>(1) != "issued") {
    throw DomainError("document.source_not_issued", isReturn(input.type)
                                                        ? "The document being returned is not issued"
                                                        : "The document this one is made from is not issued");
  }
  // Worked out for any source but enforced only for conversions and returns, in their own branches
  // below.
  const bool sameParty = source->get<std::string>(2) == input.partyId;
  // The source's line ids, read once for all the lines.
  std::optional<std::set<std::string, std::less<>>> sourceLines;
  auto continuesSource = [&](const LineInput& line) {
    if (!line.sourceLineId) return false;
    // The ids are loaded on the first line that names a source line, so a document without such
    // lines costs no query.
    if (!sourceLines) {
      sourceLines.emplace();
      for (const data::Row& row : db.all("SELECT id FROM document_line WHERE document_id = ?1", *input.sourceDocumentId)) {
        sourceLines->insert(row.get<std::string>(0));
      }
    }
    return sourceLines->contains(*line.sourceLineId);
  };

  if (isConversion(input.type, sourceType)) {
    if (!sameParty) {
      throw DomainError("document.invalid_source", "A document made from an estimate or order keeps its party");
    }
    // Quantities are summed per source line before comparing, because several lines may continue
    // the same one. With 6 left, lines of 4 and 3 would each fit alone, but their sum of 7 is
    // refused.
    std::map<std::string, data::Quantity> taken;
    for (const LineInput& line : input.lines) {
      if (!continuesSource(line)) {
        throw DomainError("document.invalid_source", "Every line must come from a line of the estimate or order");
      }
      taken[*line.sourceLineId] += line.qty.value;
    }
    for (const auto& [sourceLineId, qty] : taken) {
      // What is left is the source quantity less the lines of live drafts and issued documents of
      // this same type. Of 10 ordered, an issued invoice for 4 and another draft invoice for 3
      // leave 3 to invoice, while delivery notes are counted apart. `coalesce` is needed because a
      // sum over no rows is NULL. `IS NOT ?3` keeps every row when `self` is null, where `<>`
      // would drop them all.
      const auto row = db.get(
          "SELECT s.qty - coalesce((SELECT sum(l.qty) FROM document_line l JOIN document d ON d.id = l.document_id "
          "WHERE l.source_line_id = s.id AND d.type = ?2 AND d.status IN ('draft', 'issued') "
          "AND d.deleted_at IS NULL AND d.id IS NOT ?3), 0) FROM document_line s WHERE s.id = ?1",
          sourceLineId, input.type, self ? data::Param(std::string_view(*self)) : data::Param(nullptr));
      // The row exists, since `taken` holds only ids that `continuesSource` found among the
      // source's lines.
      if (qty > row->get<std::int64_t>(0)) {
        throw DomainError("document.convert_qty_exceeds", "More than is left of this item");
      }
    }
    return;
  }
  if (isReturn(input.type)) {
    if (!sameParty) throw DomainError("document.invalid_source", "A return must keep the party of its source");
    for (const LineInput& line : input.lines) {
      if (!continuesSource(line)) {
        throw DomainError("document.return_line_required",
                          "Every return line must come from a line of the returned document");
      }
    }
  }
}

// Gives one snapshot per input line in the same order, so results pair with lines by index. A line
// with neither a product nor a source line to copy from keeps the default snapshot.
std::vector<ServiceSnapshot> serviceSnapshot(data::OperationContext& ctx, const DocumentInput& input) {
  std::vector<ServiceSnapshot> snapshots;
  snapshots.reserve(input.lines.size());
  std::map<std::string, ServiceSnapshot, std::less<>> byProduct;  // each product read once
  // A return's lines keep their source lines' snapshots: the source's lines are read at once.
  std::map<std::string, ServiceSnapshot, std::less<>> bySourceLine;
  if (isReturn(input.type) && input.sourceDocumentId) {
    for (const data::Row& row : ctx.db().all("SELECT id, service, service_cost FROM document_line WHERE document_id = ?1",
                                             *input.sourceDocumentId)) {
      bySourceLine[row.get<std::string>(0)] = {row.get<bool>(1), row.get<std::int64_t>(2)};
    }
  }
  for (const LineInput& line : input.lines) {
    ServiceSnapshot snapshot;
    if (isReturn(input.type) && line.sourceLineId) {
      if (auto known = bySourceLine.find(*line.sourceLineId); known != bySourceLine.end()) {
        // Reached when the line's source line is not among those loaded above, for instance when
        // the return names no source document; it is then read by its own id.
        snapshot = known->second;
      } else if (auto source = ctx.db().get("SELECT service, service_cost FROM document_line WHERE id = ?1",
                                            *line.sourceLineId)) {
        snapshot = {source->get<bool>(0), source->get<std::int64_t>(1)};
      }
    } else if (line.productId) {
      auto known = byProduct.find(*line.productId);
      if (known == byProduct.end()) {
        // Goods and unknown products are cached too, with the default snapshot, so they are not
        // looked up again for the next line.
        ServiceSnapshot ofProduct;
        const std::optional<data::Row> product = inventory::productRow(ctx, *line.productId);
        if (product && product->get<std::string>("kind") == "service") {
          // A service with inventory enabled is recorded at cost 0, any other service at the
          // product's current `buy_rate`.
          ofProduct = {true, product->get<bool>("inventory_enabled") ? 0 : product->get<std::int64_t>("buy_rate")};
        }
        known = byProduct.emplace(*line.productId, ofProduct).first;
      }
      snapshot = known->second;
    }
    snapshots.push_back(snapshot);
  }
  return snapshots;
}

}  // namespace vorn::areas::documents
