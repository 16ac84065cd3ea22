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

std::int64_t draftNumber(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

std::optional<std::string> draftText(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

std::optional<std::int64_t> rateIn(const json& rates, const std::string& taxId) {
  if (rates.is_object()) {
    auto it = rates.find(taxId);
    if (it != rates.end() && it->is_number()) return it->get<std::int64_t>();
  }
  return std::nullopt;
}


}  // namespace

json editorPreview(Ctx& ctx, const EditorPreviewArgs& args) {
  const json state = args.state;
  const PreviewTotals totals = args.totals.value_or(PreviewTotals());
  BillSource s;
  s.fromEditor = true;
  s.id = args.docId.value_or("");
  s.type = args.type.value_or(draftText(state, "type").value_or("invoice"));
  s.status = s.id.empty() ? "draft" : "issued";
  s.number = args.number.value_or("");
  s.issueDate = draftText(state, "issueDate").value_or("");
  s.dueDate = draftText(state, "dueDate");
  s.partyId = draftText(state, "partyId").value_or("");
  s.createdAt = ctx.now();
  s.subtotal = totals.subtotal;
  s.discountTotal = totals.discountTotal;
  s.shipping = totals.shipping;
  s.adjustment = totals.adjustment;
  s.total = totals.total;
  s.itemLevel = draftText(state, "discountLevel") == std::optional<std::string>("item");
  const json overall = state.value("overallDiscount", json());
  if (overall.is_object()) {
    s.discountKind = draftText(overall, "kind");
    s.discountValue = draftNumber(overall, s.discountKind == std::optional<std::string>("percent") ? "bp" : "minor");
  }
  s.note = draftText(state, "note");
  s.terms = draftText(state, "terms");
  s.headNote = draftText(state, "headNote");
  s.footNote = draftText(state, "footNote");
  s.shipTo = draftText(state, "shipTo");
  s.hideShipTo = state.value("hideShipTo", false) == true;
  s.customValues = state.value("customFields", json());
  s.signature = state.value("signature", json());
  s.images = state.value("images", json());
  s.imageShowOnPdf = state.value("imageShowOnPdf", true) != false;
  s.imageSize = draftText(state, "imageSize").value_or("small");
  s.imageDescription = draftText(state, "imageDescription");

  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  const bool batches = settings.value("batchOnBill", false) == true && s.type != "estimate" && s.type != "sale_order";
  const bool warranties = settings.value("warrantyOnBill", true) == true;
  const json documentRates = state.value("taxRates", json());
  const std::vector<PreviewLineTotals> lineTotals = totals.lines.value_or(std::vector<PreviewLineTotals>());
  const json lines = state.value("lines", json::array());
  for (std::size_t i = 0; lines.is_array() && i < lines.size(); ++i) {
    const json& line = lines[i];
    const PreviewLineTotals computed = i < lineTotals.size() ? lineTotals[i] : PreviewLineTotals();
    SourceLine l;
    l.description = draftText(line, "description").value_or("");
    l.unit = draftText(line, "unit");
    l.qty = draftNumber(line, "qty");
    l.rate = draftNumber(line, "rate");
    const json discount = line.value("discount", json());
    if (discount.is_object()) {
      l.discountKind = draftText(discount, "kind");
      l.discountValue = draftNumber(discount, l.discountKind == std::optional<std::string>("percent") ? "bp" : "minor");
    }
    l.amount = computed.amount;
    l.discount = computed.discount;
    l.tax = computed.tax;
    l.net = computed.net;
    const json lineRates = line.value("taxRates", json());
    if (computed.taxByTax)
      for (const auto& [taxId, amount] : *computed.taxByTax) {
        std::optional<std::int64_t> rate = rateIn(lineRates, taxId);
        if (!rate) rate = rateIn(documentRates, taxId);
        if (!rate)
          if (auto stored = ctx.db().get("SELECT rate_bp FROM tax WHERE id = ?1 AND org_id = ?2", taxId, ctx.orgId()))
            rate = stored->get<std::int64_t>(0);
        l.taxes.push_back({taxId, amount, rate});
      }
    l.productId = draftText(line, "productId");
    l.customValues = line.value("customFields", json());
    if (l.productId)
      if (auto product = ctx.db().get("SELECT kind = 'service' FROM product WHERE id = ?1", *l.productId))
        l.service = product->get<bool>(0);
    if (s.type == "invoice")
      for (const json& serialId : line.value("serialIds", json::array()))
        if (serialId.is_string())
          if (auto serial = ctx.db().get("SELECT serial FROM product_serial WHERE id = ?1 AND org_id = ?2",
                                         serialId.get<std::string>(), ctx.orgId()))
            l.serials.push_back(serial->get<std::string>(0));
    std::sort(l.serials.begin(), l.serials.end());
    if (batches) {
      for (const json& pick : line.value("batchPicks", json::array()))
        if (auto batch = ctx.db().get("SELECT batch_no, expiry_on FROM product_batch WHERE id = ?1 AND org_id = ?2",
                                      draftText(pick, "batchId").value_or(""), ctx.orgId())) {
          auto expiry = batch->get<std::optional<std::string>>(1);
          l.batches.push_back("Batch " + batch->get<std::string>(0) +
                              (expiry && !expiry->empty() ? ", Exp " + dateText(*expiry) : ""));
        }
      const json received = line.value("batch", json());
      if (l.batches.empty() && draftText(received, "batchNo")) {
        auto expiry = draftText(received, "expiryOn");
        l.batches.push_back("Batch " + *draftText(received, "batchNo") +
                            (expiry && !expiry->empty() ? ", Exp " + dateText(*expiry) : ""));
      }
    }
    if (warranties && !l.service) {
      std::optional<data::Row> cover;
      if (auto lineId = draftText(line, "lineId"))
        cover = ctx.db().get(
            "SELECT period_value, period_unit FROM warranty_cover WHERE document_line_id = ?1 AND status <> 'void' "
            "ORDER BY created_at LIMIT 1",
            *lineId);
      if (!cover && l.productId)
        cover = ctx.db().get("SELECT warranty_value, warranty_unit FROM product WHERE id = ?1 AND warranty_value > 0",
                             *l.productId);
      if (cover) {
        const std::int64_t value = cover->get<std::int64_t>(0);
        std::string unit = cover->get<std::string>(1);
        if (value == 1 && !unit.empty() && unit.back() == 's') unit.pop_back();
        l.warranty = std::to_string(value) + " " + unit;
      }
    }
    s.lines.push_back(std::move(l));
  }
  for (const PreviewPayment& entry : args.paid.value_or(std::vector<PreviewPayment>())) {
    SourcePayment p;
    p.amount = entry.amount;
    if (p.amount <= 0) continue;
    p.paidOn = entry.paidOn.value_or(s.issueDate);
    if (entry.tendered) p.tendered = *entry.tendered;
    s.paid += p.amount;
    s.payments.push_back(p);
  }
  return {{"html", renderBillPage(documentBill(ctx, s))}};
}

}  // namespace vorn::areas::printing
