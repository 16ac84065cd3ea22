// cctvPaymentPage: a project's payments, newest first: the advances taken for it (those
// reversed too, marked; an advance applied to an invoice shows as the parts it was split
// into) and every payment on one of its invoices, with a search over the
// voucher number, note, payment method and invoice number.
#include "areas/cctv/plan.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

json cctvPaymentPage(Ctx& ctx, const CctvPaymentPageArgs& args) {
  const Project project = loadProject(ctx, args.id);
  std::optional<std::string> like;
  if (args.search) {
    std::string text;
    for (char c : *args.search) {
      if (c == '!' || c == '%' || c == '_') text += '!';
      text += c;
    }
    const auto first = text.find_first_not_of(' ');
    if (first != std::string::npos) like = "%" + text.substr(first, text.find_last_not_of(' ') - first + 1) + "%";
  }
  std::optional<std::string> afterDate;
  std::int64_t afterCreated = 0;
  std::string afterId;
  if (args.after.is_array() && args.after.size() == 3) {
    afterDate = args.after[0].get<std::string>();
    afterCreated = args.after[1].get<std::int64_t>();
    afterId = args.after[2].get<std::string>();
  }
  // The project's invoices: the recorded one and every one its history names.
  const auto found = ctx.db().all(
      "SELECT p.id, p.paid_on, p.voucher_no, p.amount, m.name, p.note, p.cctv_project_id = ?1 AND p.document_id IS "
      "NULL, p.document_id, d.number, p.reversed_at IS NOT NULL, p.created_at FROM payment p LEFT JOIN "
      "payment_method m ON m.id = p.method_id LEFT JOIN document d ON d.id = p.document_id WHERE p.org_id = ?2 AND "
      "p.kind = 'receipt' AND NOT (p.reversed_at IS NOT NULL AND EXISTS (SELECT 1 FROM payment s WHERE s.advance_of = "
      "p.id)) AND (p.cctv_project_id = ?1 OR p.document_id IN (SELECT invoice_document_id FROM "
      "cctv_project WHERE id = ?1 AND invoice_document_id IS NOT NULL UNION SELECT document_id FROM cctv_event WHERE "
      "project_id = ?1 AND document_id IS NOT NULL)) AND (?3 IS NULL OR coalesce(p.voucher_no, '') LIKE ?3 ESCAPE "
      "'!' OR coalesce(p.note, '') LIKE ?3 ESCAPE '!' OR coalesce(m.name, '') LIKE ?3 ESCAPE '!' OR "
      "coalesce(d.number, '') LIKE ?3 ESCAPE '!') AND (?4 IS NULL OR (p.paid_on, p.created_at, p.id) < (?4, ?5, "
      "?6)) ORDER BY p.paid_on DESC, p.created_at DESC, p.id DESC LIMIT ?7",
      project.id, ctx.orgId(), like, afterDate, afterCreated, afterId, args.limit + 1);
  json rows = json::array();
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < args.limit; ++i) {
    const data::Row& r = found[i];
    auto text = [&](int at) { return r.isNull(at) ? json(nullptr) : json(r.get<std::string>(at)); };
    rows.push_back({{"id", r.get<std::string>(0)},
                    {"paidOn", r.get<std::string>(1)},
                    {"voucherNo", text(2)},
                    {"amount", r.get<std::int64_t>(3)},
                    {"methodName", text(4)},
                    {"note", text(5)},
                    {"advance", !r.isNull(6) && r.get<std::int64_t>(6) != 0},
                    {"documentId", text(7)},
                    {"documentNumber", text(8)},
                    {"reversed", r.get<std::int64_t>(9) != 0},
                    {"cursor", {r.get<std::string>(1), r.get<std::int64_t>(10), r.get<std::string>(0)}}});
  }
  return {{"rows", rows}, {"more", static_cast<std::int64_t>(found.size()) > args.limit}};
}

}  // namespace vorn::areas::cctv
