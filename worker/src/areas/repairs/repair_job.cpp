// repairJob: the job page's record: the job with its customer and technician, the history,
// the advances that stand (those on the invoice marked applied) and the invoice.
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

// Puts together everything the job page shows without writing anything. jobRecord has to run
// first, since the customer, technician and invoice are looked up by the ids it holds. History and
// advances are then read by the job's id, and the two totals are summed while the advances are
// listed.
json repairJob(Ctx& ctx, const RepairJobArgs& args) {
  auto& db = ctx.db();
  json job = jobRecord(ctx, args.id);
  auto party = db.get("SELECT name, phone FROM party WHERE id = ?1", job["partyId"].get<std::string>());
  std::optional<std::string> technician;
  // The name stays null both when the job has no technician and when the staff row is not found.
  if (job["technicianId"].is_string()) {
    if (auto staff = db.get("SELECT name FROM staff WHERE id = ?1", job["technicianId"].get<std::string>())) {
      technician = staff->get<std::string>(0);
    }
  }
  json history = json::array();
  // The left join keeps entries whose staff member cannot be found, with byName as null. Sorting
  // by id after the time gives entries of the same moment a stable order.
  for (const data::Row& row : db.all(
           "SELECT e.id, e.status, e.note, s.name, e.at FROM repair_job_event e LEFT JOIN staff s ON s.id = e.\"by\" "
           "WHERE e.job_id = ?1 ORDER BY e.at, e.id",
           args.id)) {
    auto note = row.get<std::optional<std::string>>(2);
    auto by = row.get<std::optional<std::string>>(3);
    history.push_back({{"id", row.get<std::string>(0)},
                       {"status", row.get<std::string>(1)},
                       {"note", note ? json(*note) : json()},
                       {"byName", by ? json(*by) : json()},
                       {"at", row.get<std::int64_t>(4)}});
  }
  json advances = json::array();
  // The first total covers all standing advances, the second only those on a document. With 2000
  // applied and 500 not, they are 2500 and 2000, which leaves 500 still open.
  data::Money advanceTotal = 0;
  data::Money appliedTotal = 0;
  // Reversed payments are left out here, though hasAdvance can still count them when a job is to
  // be deleted. A payment without a known method is kept, with a null method name.
  for (const data::Row& row : db.all(
           "SELECT p.id, p.amount, p.paid_on, p.voucher_no, m.name, p.note, p.document_id FROM payment p "
           "LEFT JOIN payment_method m ON m.id = p.method_id "
           "WHERE p.repair_job_id = ?1 AND p.reversed_at IS NULL AND p.direction = 'in' AND p.kind = 'receipt' "
           "ORDER BY p.paid_on, p.created_at, p.id",
           args.id)) {
    const data::Money amount = row.get<std::int64_t>(1);
    auto text = [&](int index) {
      auto value = row.get<std::optional<std::string>>(index);
      return value ? json(*value) : json();
    };
    // The same column makes repairAdvanceReverse refuse, so an advance marked applied here cannot
    // be reversed there.
    const bool applied = !row.isNull(6);
    advanceTotal += amount;
    if (applied) appliedTotal += amount;
    advances.push_back({{"id", row.get<std::string>(0)},
                        {"amount", amount},
                        {"paidOn", row.get<std::string>(2)},
                        {"voucherNo", text(3)},
                        {"methodName", text(4)},
                        {"note", text(5)},
                        {"applied", applied},
                        {"documentId", text(6)}});
  }
  json invoice = nullptr;
  if (job["invoiceDocumentId"].is_string()) {
    if (auto doc = db.get("SELECT id, number, status FROM document WHERE id = ?1",
                          job["invoiceDocumentId"].get<std::string>())) {
      // The number may be null, and it is passed on as JSON null so the page can tell an
      // unnumbered invoice from none at all.
      auto number = doc->get<std::optional<std::string>>(1);
      invoice = {{"id", doc->get<std::string>(0)},
                 {"number", number ? json(*number) : json()},
                 {"status", doc->get<std::string>(2)}};
    }
  }
  json methods = methodList(ctx);
  // If the customer row is not found, the phone is null but the name is an empty string, so
  // partyName is text in either case.
  auto phone = party ? party->get<std::optional<std::string>>(1) : std::nullopt;
  return {{"job", job},
          {"partyName", party ? party->get<std::string>(0) : std::string()},
          {"partyPhone", phone ? json(*phone) : json()},
          {"technicianName", technician ? json(*technician) : json()},
          {"history", history},
          {"advances", advances},
          {"advanceTotal", advanceTotal},
          {"appliedTotal", appliedTotal},
          {"invoice", invoice},
          {"methods", methods["methods"]},
          {"defaultMethodId", methods["defaultMethodId"]}};
}

}  // namespace vorn::areas::repairs
