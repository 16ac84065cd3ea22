// editorPreview: the document editor's draft as the bill page it would print. The draft is
// the page's document input with its computed totals; nothing of it is stored or trusted
// as markup: every text reaches the page through the renderer's one escaping.
#include <algorithm>

#include "areas/printing/bill_fields.hpp"
#include "areas/printing/bill_model.hpp"
#include "areas/printing/bill_page.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::printing {

using nlohmann::json;

namespace {

// A discount as the draft gives it: {kind: "percent", bp} or {kind: "amount", minor}.
void readDiscount(const std::optional<json>& given, std::optional<std::string>& kind, std::int64_t& value) {
  // Without an object, kind and value keep what the caller already had.
  if (!given || !given->is_object()) return;
  const json& d = *given;
  if (auto it = d.find("kind"); it != d.end() && it->is_string()) kind = it->get<std::string>();
  // Only "percent" reads bp; a missing or different kind reads minor. So {kind: "percent", bp:
  // 1250} gives 1250, and a value that is not an integer leaves the caller's value alone.
  const char* key = kind == std::optional<std::string>("percent") ? "bp" : "minor";
  if (auto it = d.find(key); it != d.end() && it->is_number_integer()) value = it->get<std::int64_t>();
}

std::optional<std::int64_t> rateIn(const std::optional<std::map<std::string, std::int64_t>>& rates,
                                   const std::string& taxId) {
  // Empty both when there is no rate map and when the tax is not in it, so the caller can go on to
  // its next source. A rate of 0 is a found rate.
  if (!rates) return std::nullopt;
  auto it = rates->find(taxId);
  if (it == rates->end()) return std::nullopt;
  return it->second;
}

json customValuesOf(const std::optional<std::vector<documents::CustomValue>>& given) {
  // Null says the draft gave no custom fields at all, an empty array that it gave an empty list.
  if (!given) return nullptr;
  json out = json::array();
  for (const documents::CustomValue& v : *given) out.push_back({{"label", v.label}, {"value", v.value}});
  return out;
}

}  // namespace

// Copies the draft into a BillSource, adds what only the database knows (tax rates, serials,
// batches, warranties), and passes it through documentBill and renderBillPage. The sums come from
// args.totals and are not worked out again here, so missing totals leave the defaults of
// PreviewTotals.
json editorPreview(Ctx& ctx, const EditorPreviewArgs& args) {
  const documents::DraftInput& state = args.state;
  const PreviewTotals totals = args.totals.value_or(PreviewTotals());
  BillSource s;
  s.fromEditor = true;
  s.id = args.docId.value_or("");
  s.type = args.type.value_or(state.type.value_or("invoice"));
  // A draft that already has a document id is shown as issued, one without as a draft.
  s.status = s.id.empty() ? "draft" : "issued";
  s.number = args.number.value_or("");
  s.issueDate = state.issueDate;
  s.dueDate = state.dueDate;
  s.partyId = state.partyId;
  s.createdAt = ctx.now();
  s.subtotal = totals.subtotal;
  s.discountTotal = totals.discountTotal;
  s.shipping = totals.shipping;
  s.adjustment = totals.adjustment;
  s.total = totals.total;
  // Comparing with an optional makes a missing discount level count as not "item".
  s.itemLevel = state.discountLevel == std::optional<std::string>("item");
  readDiscount(state.overallDiscount, s.discountKind, s.discountValue);
  s.note = state.note;
  s.terms = state.terms;
  s.headNote = state.headNote;
  s.footNote = state.footNote;
  s.shipTo = state.shipTo;
  s.hideShipTo = state.hideShipTo;
  s.customValues = customValuesOf(state.customFields);
  s.signature = state.signature ? json(*state.signature) : json();
  s.images = state.images ? json(*state.images) : json();
  s.imageShowOnPdf = state.imageShowOnPdf;
  s.imageSize = state.imageSize;
  s.imageDescription = state.imageDescription;

  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  // Batches print only when the setting is switched on, and not on estimates or sale orders.
  // Warranties are the opposite by default: they print unless the setting is off.
  const bool batches = settings.value("batchOnBill", false) == true && s.type != "estimate" && s.type != "sale_order";
  const bool warranties = settings.value("warrantyOnBill", true) == true;
  const std::vector<PreviewLineTotals> lineTotals = totals.lines.value_or(std::vector<PreviewLineTotals>());
  const std::vector<documents::DraftInputLine> lines = state.lines.value_or(std::vector<documents::DraftInputLine>());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const documents::DraftInputLine& line = lines[i];
    // Totals are matched to lines by position, so both lists must be in the same order. A line
    // beyond the end of the totals gets default values.
    const PreviewLineTotals computed = i < lineTotals.size() ? lineTotals[i] : PreviewLineTotals();
    SourceLine l;
    l.description = line.description;
    l.unit = line.unit;
    l.qty = line.qty;
    l.rate = line.rate;
    readDiscount(line.discount, l.discountKind, l.discountValue);
    l.amount = computed.amount;
    l.discount = computed.discount;
    l.tax = computed.tax;
    l.net = computed.net;
    if (computed.taxByTax)
      for (const auto& [taxId, amount] : *computed.taxByTax) {
        // The rate is looked for in the line's own rates, then in the document's, and only then in
        // the organization's tax table. If none has it, the tax is still listed with its amount
        // and an empty rate.
        std::optional<std::int64_t> rate = rateIn(line.taxRates, taxId);
        if (!rate) rate = rateIn(state.taxRates, taxId);
        if (!rate)
          if (auto stored = ctx.db().get("SELECT rate_bp FROM tax WHERE id = ?1 AND org_id = ?2", taxId, ctx.orgId()))
            rate = stored->get<std::int64_t>(0);
        l.taxes.push_back({taxId, amount, rate});
      }
    l.productId = line.productId;
    l.customValues = customValuesOf(line.customFields);
    if (l.productId)
      if (auto product = ctx.db().get("SELECT kind = 'service' FROM product WHERE id = ?1", *l.productId))
        l.service = product->get<bool>(0);
    // Serials are listed on invoices only. An id with no row in this organization is left out.
    if (s.type == "invoice" && line.serialIds)
      for (const std::string& serialId : *line.serialIds)
        if (auto serial = ctx.db().get("SELECT serial FROM product_serial WHERE id = ?1 AND org_id = ?2", serialId,
                                       ctx.orgId()))
          l.serials.push_back(serial->get<std::string>(0));
    // Sorted as text, so the printed order does not depend on the order of picking; "10" comes
    // before "9".
    std::sort(l.serials.begin(), l.serials.end());
    if (batches) {
      if (line.batchPicks)
        for (const auto& pick : *line.batchPicks)
          if (auto batch = ctx.db().get("SELECT batch_no, expiry_on FROM product_batch WHERE id = ?1 AND org_id = ?2",
                                        pick.batchId, ctx.orgId())) {
            auto expiry = batch->get<std::optional<std::string>>(1);
            l.batches.push_back("Batch " + batch->get<std::string>(0) +
                                (expiry && !expiry->empty() ? ", Exp " + dateText(*expiry) : ""));
          }
      // The batch written on the line itself is used only if the picks gave nothing, which
      // includes picks whose rows were not found. The expiry part is added only when a date is
      // there.
      if (l.batches.empty() && line.batch && line.batch->batchNo) {
        const auto& expiry = line.batch->expiryOn;
        l.batches.push_back("Batch " + *line.batch->batchNo +
                            (expiry && !expiry->empty() ? ", Exp " + dateText(*expiry) : ""));
      }
    }
    // A cover stored for this very line comes first, the oldest that is not void. Without one, the
    // product's own warranty is used if its value is above 0. Services get no warranty text, so
    // l.service has to be settled before this point.
    if (warranties && !l.service) {
      std::optional<data::Row> cover;
      if (line.lineId)
        cover = ctx.db().get(
            "SELECT period_value, period_unit FROM warranty_cover WHERE document_line_id = ?1 AND status <> 'void' "
            "ORDER BY created_at LIMIT 1",
            *line.lineId);
      if (!cover && l.productId)
        cover = ctx.db().get("SELECT warranty_value, warranty_unit FROM product WHERE id = ?1 AND warranty_value > 0",
                             *l.productId);
      if (cover) {
        const std::int64_t value = cover->get<std::int64_t>(0);
        std::string unit = cover->get<std::string>(1);
        // One unit drops the plural: 1 and "months" print as "1 month", while 12 stays "12
        // months".
        if (value == 1 && !unit.empty() && unit.back() == 's') unit.pop_back();
        l.warranty = std::to_string(value) + " " + unit;
      }
    }
    s.lines.push_back(std::move(l));
  }
  for (const PreviewPayment& entry : args.paid.value_or(std::vector<PreviewPayment>())) {
    SourcePayment p;
    p.amount = entry.amount;
    // Zero and negative entries are neither listed nor added: entries of 500, 0 and 250 give two
    // payments and a paid sum of 750. A payment without a date takes the issue date.
    if (p.amount <= 0) continue;
    p.paidOn = entry.paidOn.value_or(s.issueDate);
    if (entry.tendered) p.tendered = *entry.tendered;
    s.paid += p.amount;
    s.payments.push_back(p);
  }
  return {{"html", renderBillPage(documentBill(ctx, s))}};
}

}  // namespace vorn::areas::printing
