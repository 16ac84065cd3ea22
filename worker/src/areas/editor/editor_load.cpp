// editorLoad: everything the document editor opens with. The initial draft comes from a
// stored document, from a copy of one, from a chosen party or from the shop's defaults; the
// rest is what the editor's boxes and menus offer.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "areas/documents/services.hpp"
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/editor/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/parties/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::editor {

using data::DomainError;
using nlohmann::json;

namespace {

// Lists are stored as JSON text. Parsing with exceptions off yields a discarded value for bad
// text, which is not an array, so null, broken text and any other JSON value all end as an empty
// list.
json parsedList(const json& stored) {
  if (!stored.is_string()) return json::array();
  json parsed = json::parse(stored.get<std::string>(), nullptr, false);
  return parsed.is_array() ? parsed : json::array();
}

// Only a value that is not a string gets the fallback; an empty string is still a string and is
// returned as it is.
std::string textOr(const json& value, const std::string& fallback = "") {
  return value.is_string() ? value.get<std::string>() : fallback;
}

// A stored whole number of hundredths as a person would type it: 1250 is "12.5".
std::string hundredthsText(std::int64_t value) {
  std::string text = std::to_string(value / 100);
  const std::int64_t rest = value % 100;
  // A rest below 10 needs its leading zero: 1205 gives "12.05". A rest of 50 gives ".50" and loses
  // one zero, which is enough because the rest is not 0. Whole values such as 1200 stay "12".
  if (rest != 0) {
    text += rest < 10 ? ".0" + std::to_string(rest) : "." + std::to_string(rest);
    if (text.back() == '0') text.pop_back();
  }
  return text;
}

// Null means no discount, and the callers then leave the key out. A percent goes under "bp" and
// any other kind under "minor", so the two units cannot be mixed up.
json discountOf(const json& kind, const json& value) {
  if (!kind.is_string() || !value.is_number_integer()) return nullptr;
  if (kind == "percent") return {{"kind", "percent"}, {"bp", value}};
  return {{"kind", "amount"}, {"minor", value}};
}

// The taxes of level `item`, whose rates travel on the lines rather than on the document.
std::set<std::string> itemTaxes(data::OperationContext& ctx) {
  // draftOf and draftOfInput use this set to decide where a tax belongs: a rate in the set goes on
  // the line, any other on the document.
  std::set<std::string> ids;
  for (const data::Row& row : ctx.db().all("SELECT id FROM tax WHERE org_id = ?1 AND level = 'item'", ctx.orgId())) {
    ids.insert(row.get<std::string>(0));
  }
  return ids;
}

// SQLite does the calendar work, so month ends roll over: 1 day after 2023-01-31 is 2023-02-01.
// The plus sign is fixed, so days must not be negative.
std::string todayPlus(data::OperationContext& ctx, const std::string& today, int days) {
  return ctx.db().get("SELECT date(?1, ?2)", today, "+" + std::to_string(days) + " days")->get<std::string>(0);
}

// The common shape of a draft; the builders below overwrite what they know and the rest keeps
// these values. There is no "overallDiscount" key, so its absence means there is none.
json blankDraft(const std::string& today, const std::string& discountLevel) {
  return {{"partyId", nullptr},     {"issueDate", today},   {"dueDate", nullptr},      {"isPos", false},
          {"discountLevel", discountLevel}, {"shipping", 0}, {"adjustment", 0},       {"docTaxIds", json::array()},
          {"taxRates", json::object()}, {"note", ""},        {"terms", ""},            {"headNote", ""},
          {"footNote", ""},         {"signature", ""},      {"images", json::array()}, {"imageShowOnPdf", true},
          {"imageSize", "small"},   {"imageDescription", ""}, {"shipTo", ""},          {"hideShipTo", false},
          {"customValues", json::array()}, {"lines", json::array()}};
}

// The draft of a stored document; `copy` leaves out what belongs to that document alone.
json draftOf(data::OperationContext& ctx, const json& doc, bool copy, const std::string& today) {
  // doc is read through the const operator[], which needs the key to exist, so the document passed
  // in must carry the fields read here, even if they are null.
  data::Database& db = ctx.db();
  const std::set<std::string> itemLevel = itemTaxes(ctx);
  // Decides whether the lines carry their stored ids, which only an edit of an issued document
  // uses to say which lines it continues.
  const bool issued = doc["status"] == "issued";
  const bool purchaseDraft = doc["type"] == "purchase" && doc["status"] == "draft";
  json draft = blankDraft(today, textOr(doc["discountLevel"], "overall"));
  // A copy keeps the blank draft's values here: no party, today's date, no due date and no ship-to
  // text.
  if (!copy) {
    draft["partyId"] = doc["partyId"];
    draft["issueDate"] = doc["issueDate"];
    draft["dueDate"] = doc["dueDate"];
    // Stored flags are numbers, so comparing with 1 makes a real boolean and turns null into
    // false.
    draft["isPos"] = doc["isPos"] == 1;
    draft["shipTo"] = textOr(doc["shipTo"]);
    draft["hideShipTo"] = doc["hideShipTo"] == 1;
  }
  // With another discount level the document's own discount is not carried over; the lines bring
  // theirs further down.
  if (doc["discountLevel"] == "overall") {
    const json discount = discountOf(doc["discountKind"], doc["discountValue"]);
    if (!discount.is_null()) draft["overallDiscount"] = discount;
  }
  draft["shipping"] = doc["shipping"];
  draft["adjustment"] = doc["adjustment"].is_number() ? doc["adjustment"] : json(0);
  for (const char* key : {"note", "terms", "headNote", "footNote", "signature", "imageDescription"}) {
    draft[key] = textOr(doc[key]);
  }
  draft["images"] = parsedList(doc["images"]);
  // Compared with 0 and not with 1, so a null counts as true, the same default as in blankDraft.
  draft["imageShowOnPdf"] = doc["imageShowOnPdf"] != 0;
  draft["imageSize"] = textOr(doc["imageSize"], "small");
  draft["customValues"] = parsedList(doc["customValues"]);

  // What the lines name elsewhere, each kind read once for the whole document.
  const std::string docId = doc["id"].get<std::string>();
  // Keyed by line id, not product id. The inner join leaves out lines without a product, so the
  // lookup below finds nothing for them.
  std::map<std::string, std::pair<std::optional<std::string>, std::string>> productOf;
  for (const data::Row& row : db.all("SELECT l.id, p.code, p.unit FROM document_line l JOIN product p ON p.id = l.product_id "
                                     "WHERE l.document_id = ?1",
                                     docId)) {
    productOf[row.get<std::string>(0)] = {row.get<std::optional<std::string>>(1), row.get<std::string>(2)};
  }
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> serialsOf;
  std::map<std::string, json> picksOf;
  // Serial numbers and batch picks belong to the units of the original document. For a copy both
  // maps stay empty and its lines name none.
  if (!copy) {
    for (const data::Row& serial : db.all(
             "SELECT l.line_id, s.id, s.serial FROM document_line_serial l JOIN document_line dl ON dl.id = l.line_id "
             "JOIN product_serial s ON s.id = l.serial_id WHERE dl.document_id = ?1 ORDER BY l.line_id, s.serial_key, s.id",
             docId)) {
      serialsOf[serial.get<std::string>(0)].emplace_back(serial.get<std::string>(1), serial.get<std::string>(2));
    }
    for (const data::Row& pick : db.all(
             "SELECT l.line_id, l.batch_id, l.qty, b.batch_no, b.expiry_on FROM document_line_batch l "
             "JOIN document_line dl ON dl.id = l.line_id JOIN product_batch b ON b.id = l.batch_id "
             "WHERE dl.document_id = ?1 ORDER BY l.rowid",
             docId)) {
      json& picks = picksOf[pick.get<std::string>(0)];
      // operator[] creates a null on a line's first pick, which becomes an array here. A line
      // without picks gets no entry, and so no "batchPicks" key later.
      if (picks.is_null()) picks = json::array();
      picks.push_back({{"batchId", pick.get<std::string>(1)},
                       {"qty", pick.get<std::int64_t>(2)},
                       {"batchNo", pick.get<std::string>(3)},
                       {"expiryOn", orNull(pick.get<std::optional<std::string>>(4))}});
    }
  }

  // A set, so a document tax named by several lines is listed once.
  std::set<std::string> docTaxes;
  json lines = json::array();
  for (const json& stored : doc["lines"]) {
    const std::string lineId = stored["id"].get<std::string>();
    json line = {{"key", "saved-" + std::to_string(stored["lineNo"].get<std::int64_t>())},
                 {"productId", stored["productId"]},
                 {"description", textOr(stored["description"])},
                 {"qty", stored["qty"]},
                 {"rate", stored["rate"]},
                 {"service", stored["service"] == 1}};
    json taxIds = json::array();
    for (const json& tax : stored["taxes"]) {
      const std::string id = tax["taxId"].get<std::string>();
      taxIds.push_back(id);
      // Every tax stays in the line's taxIds; only those that are not item-level are also gathered
      // for the document.
      if (!itemLevel.contains(id)) docTaxes.insert(id);
    }
    line["taxIds"] = taxIds;
    // The line's own rates of item-level taxes, as its tax rows hold them.
    json rates = json::object();
    for (const json& tax : stored["taxes"]) {
      const std::string id = tax["taxId"].get<std::string>();
      // A tax row without a whole-number rate is skipped, so the line names the tax but gives no
      // rate for it.
      if (itemLevel.contains(id) && tax["rateBp"].is_number_integer()) rates[id] = tax["rateBp"];
    }
    if (!rates.empty()) line["taxRates"] = rates;
    std::string unit = textOr(stored["unit"]);
    // The line's own unit wins and the product's fills in only when it is empty. The code is taken
    // from the product as it is now.
    if (auto product = productOf.find(lineId); product != productOf.end()) {
      if (product->second.first) line["code"] = *product->second.first;
      if (unit.empty()) unit = product->second.second;
    }
    if (!unit.empty()) line["unit"] = unit;
    const json discount = discountOf(stored["discountKind"], stored["discountValue"]);
    if (!discount.is_null()) line["discount"] = discount;
    line["customValues"] = parsedList(stored["customValues"]);
    if (stored["partnerId"].is_string()) line["partnerId"] = stored["partnerId"];
    if (stored["staffId"].is_string()) {
      // The query does not ask whether the person is still active, so a line keeps the name of
      // someone no longer offered in the technicians list. If the row is missing, the name is null
      // but the id stays.
      auto staff = db.get("SELECT name FROM staff WHERE id = ?1", stored["staffId"].get<std::string>());
      json commission = nullptr;
      // Kind and value only mean something together, so if either is missing the whole commission
      // is null.
      if (stored["commissionKind"].is_string() && stored["commissionValue"].is_number()) {
        commission = {{"kind", stored["commissionKind"]}, {"value", stored["commissionValue"]}};
      }
      line["technician"] = {{"staffId", stored["staffId"]},
                            {"name", staff ? json(staff->get<std::string>(0)) : json()},
                            {"commission", commission}};
    }
    if (!copy) {
      // matchIssuedLines uses these ids to tell kept lines from dropped ones, so an issued line
      // without its id would count as a new line.
      if (issued) line["lineId"] = lineId;
      if (stored["sourceLineId"].is_string()) line["sourceLineId"] = stored["sourceLineId"];
      // The build and its part go together; the part is sent as stored, which may be null.
      if (stored["buildId"].is_string()) {
        line["buildId"] = stored["buildId"];
        line["buildPartId"] = stored["buildPartId"];
      }
      json serialIds = json::array();
      json serialNames = json::array();
      // Ids and names are pushed in step, so the same position in both lists is the same serial
      // number.
      if (auto serials = serialsOf.find(lineId); serials != serialsOf.end()) {
        for (const auto& [serialId, serial] : serials->second) {
          serialIds.push_back(serialId);
          serialNames.push_back(serial);
        }
      }
      // This replaces the names gathered above, while serialIds keeps what the serial rows gave.
      if (purchaseDraft) {
        // A draft purchase holds the serial numbers as typed until it is issued.
        serialNames = parsedList(stored["pendingSerials"]);
      }
      if (!serialIds.empty()) line["serialIds"] = serialIds;
      if (!serialNames.empty()) line["serialNames"] = serialNames;
      if (stored["batchNo"].is_string()) {
        line["batch"] = {{"batchNo", stored["batchNo"]},
                         {"expiryOn", stored["batchExpiryOn"]},
                         {"madeOn", stored["batchMadeOn"]}};
      }
      // The picks can be moved out because each line id is looked up only once.
      if (auto picks = picksOf.find(lineId); picks != picksOf.end()) line["batchPicks"] = std::move(picks->second);
    }
    lines.push_back(std::move(line));
  }
  draft["lines"] = std::move(lines);
  draft["docTaxIds"] = json(std::vector<std::string>(docTaxes.begin(), docTaxes.end()));
  json rates = json::object();
  // Item-level rates were already put on the lines, so they are left out here and each tax has its
  // rate in one place only.
  for (const auto& [id, bp] : documents::documentRatesOf(db, docId)) {
    if (!itemLevel.contains(id)) rates[id] = bp;
  }
  draft["taxRates"] = std::move(rates);
  return draft;
}

// A new document from the shop's settings: the default terms, the head and foot notes, and a due
// date when the type has a default period.
json defaultsDraft(data::OperationContext& ctx, const std::string& type, const json& settings,
                   const std::string& today) {
  json draft = blankDraft(today, textOr(settings["discountLevel"], "overall"));
  std::string terms;
  for (const json& term : settings::listTerms(ctx.db(), ctx.orgId())) {
    // Each default term goes on its own line, in the order listTerms gives them; with no default
    // term the text stays empty.
    if (term["isDefault"] != true) continue;
    if (!terms.empty()) terms += "\n";
    terms += term["text"].get<std::string>();
  }
  draft["terms"] = terms;
  if (auto org = ctx.db().get("SELECT default_head_note, default_foot_note FROM organization WHERE id = ?1",
                              ctx.orgId())) {
    draft["headNote"] = org->get<std::optional<std::string>>(0).value_or("");
    draft["footNote"] = org->get<std::optional<std::string>>(1).value_or("");
  }
  // The period is "none" or a number of days as text: "30" puts the due date 30 days after today.
  // std::stoi throws on text that does not start with a number. Types other than estimate, invoice
  // and purchase keep no due date.
  std::string period = "none";
  if (type == "estimate") period = textOr(settings["defaultExpiry"], "none");
  if (type == "invoice" || type == "purchase") period = textOr(settings["defaultOverdue"], "none");
  if (period != "none") draft["dueDate"] = todayPlus(ctx, today, std::stoi(period));
  return draft;
}

// The money already recorded on a document: receipts one by one, write-offs as a sum, and credit
// as what is left of the paid total.
json recordedOf(data::OperationContext& ctx, const std::string& id) {
  json payments = json::array();
  // The left join keeps a receipt that has no payment method; its methodName is then null.
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.voucher_no, m.name, p.paid_on, p.amount, p.note, p.slip_uri, p.tendered FROM payment p "
           "LEFT JOIN payment_method m ON m.id = p.method_id WHERE p.document_id = ?1 AND p.kind = 'receipt' "
           "AND p.reversed_at IS NULL ORDER BY p.paid_on, p.created_at, p.id",
           id)) {
    const std::string savedId = row.get<std::string>(0);
    payments.push_back({{"key", "saved-" + savedId},
                        {"savedId", savedId},
                        {"voucherNo", orNull(row.get<std::optional<std::string>>(1))},
                        {"methodName", orNull(row.get<std::optional<std::string>>(2))},
                        {"paidOn", row.get<std::string>(3)},
                        {"amount", row.get<std::int64_t>(4)},
                        {"note", orNull(row.get<std::optional<std::string>>(5))},
                        {"slipUri", orNull(row.get<std::optional<std::string>>(6))},
                        {"tendered", orNull(row.get<std::optional<std::int64_t>>(7))}});
  }
  // SUM over no rows is null in SQL, so COALESCE supplies the 0 that the integer reads below need.
  auto sums = ctx.db().get(
      "SELECT COALESCE((SELECT SUM(amount) FROM payment WHERE document_id = ?1 AND kind = 'writeoff' AND reversed_at IS NULL), 0), "
      "COALESCE((SELECT SUM(amount) FROM payment WHERE document_id = ?1 AND kind = 'receipt' AND reversed_at IS NULL), 0)",
      id);
  // The paid total includes receipts, write-offs and credit, so credit is the remainder: 100 paid
  // with 10 written off and 60 in receipts leaves 30. The filters on kind and reversal must
  // therefore stay in line with what documentBalance counts.
  const std::int64_t paid = areas::payments::documentBalance(ctx, id).paid;
  const std::int64_t writtenOff = sums->get<std::int64_t>(0);
  const std::int64_t receipts = sums->get<std::int64_t>(1);
  return {{"payments", std::move(payments)}, {"writtenOff", writtenOff}, {"credit", paid - writtenOff - receipts}};
}

// Says why the party is locked: "source", "paid", or null when it may change. "source" is tested
// first and whatever the status, so it wins over "paid".
json partyLockOf(data::OperationContext& ctx, const json& doc) {
  data::Database& db = ctx.db();
  const std::string id = doc["id"].get<std::string>();
  if (doc["sourceDocumentId"].is_string() || db.get("SELECT 1 FROM repair_job WHERE invoice_document_id = ?1", id) ||
      db.get("SELECT 1 FROM cctv_project WHERE invoice_document_id = ?1", id)) {
    return "source";
  }
  // From here on only an issued document can be locked; a draft made from nothing else leaves its
  // party free.
  if (doc["status"] != "issued") return nullptr;
  // The queries stop at the first that finds a row. A derived document counts unless it is void or
  // deleted, so a draft one also ties the party, though findVoidBlockers looks only at issued
  // ones. All three reasons give the same answer, "paid".
  const bool tied =
      db.get("SELECT 1 FROM payment WHERE document_id = ?1 AND reversed_at IS NULL LIMIT 1", id) ||
      db.get("SELECT 1 FROM credit_allocation WHERE reversed_at IS NULL AND (invoice_id = ?1 OR credit_note_id = ?1) "
             "LIMIT 1",
             id) ||
      db.get("SELECT 1 FROM document WHERE source_document_id = ?1 AND status <> 'void' AND deleted_at IS NULL LIMIT 1",
             id);
  return tied ? json("paid") : json();
}

// The query must take the shop's id as its only parameter and select the id and the name, in that
// order, both as text that is not null.
json idNames(data::OperationContext& ctx, const std::string& sql) {
  json out = json::array();
  for (const data::Row& row : ctx.db().all(sql, ctx.orgId())) {
    out.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return out;
}

// "saved" is the commission as recorded and is filled only for an issued invoice; "start" is what
// the form opens with and is also filled for a draft.
json commissionOf(data::OperationContext& ctx, const std::string& type, const json& doc, const json& settings,
                  const json& technicians) {
  json saved = nullptr;
  json start = nullptr;
  if (type == "invoice" && doc.is_object()) {
    // A null line_id picks the commission of the invoice as a whole, leaving out those of single
    // lines. If there are several, the oldest is used.
    if (auto row = ctx.db().get(
            "SELECT id, staff_id, kind, value, paid_amount FROM commission WHERE document_id = ?1 AND line_id IS NULL "
            "ORDER BY created_at, id LIMIT 1",
            doc["id"].get<std::string>())) {
      const std::string kind = row->get<std::string>(2);
      const std::int64_t value = row->get<std::int64_t>(3);
      if (doc["status"] == "issued") {
        saved = {{"id", row->get<std::string>(0)},
                 {"staffId", row->get<std::string>(1)},
                 {"kind", kind},
                 {"value", value},
                 {"paidAmount", row->get<std::int64_t>(4)}};
      }
      // The value goes out as typed text, so 750 becomes "7.5" for a percent and for an amount
      // alike. payNow starts off each time.
      start = {{"staffId", row->get<std::string>(1)}, {"kind", kind}, {"value", hundredthsText(value)}, {"payNow", false}};
    }
  }
  // The shop's commission feature: with it off, an invoice keeps showing the commission it
  // already has, but nothing offers a new one (nor a technician's commission on a line).
  const bool enabled = settings.value("commissionEnabled", true) == true;
  // When this is false the agents list is empty and ownerMissing stays false, even if the shop has
  // no owner on its staff.
  const bool offered = type == "invoice" && (enabled || !start.is_null());
  const bool ownerKnown =
      ctx.db().get("SELECT 1 FROM staff WHERE org_id = ?1 AND role = 'owner' LIMIT 1", ctx.orgId()).has_value();
  return {{"enabled", enabled},
          {"saved", saved},
          {"start", start},
          {"agents", offered ? technicians : json::array()},
          {"ownerMissing", offered && !ownerKnown}};
}

// The query gets the invoice's id as its only parameter. A new document, another type or no match
// gives null.
json invoicedWork(data::OperationContext& ctx, const char* sql, const json& doc) {
  if (!doc.is_object() || doc["type"] != "invoice") return nullptr;
  auto row = ctx.db().get(sql, doc["id"].get<std::string>());
  return row ? row->toJson() : json();
}

// The repair job an invoice belongs to: its number, whether it is delivered, and the
// technician whom the service lines added to the invoice name.
json repairJobOf(data::OperationContext& ctx, const json& doc) {
  // stored is null for a new document, so its shape is tested before its type is read.
  if (!doc.is_object() || doc["type"] != "invoice") return nullptr;
  // The left join keeps a job without a technician, or whose technician is not on this shop's
  // staff.
  auto row = ctx.db().get(
      "SELECT r.id, r.number, r.status, r.party_id, s.id, s.name FROM repair_job r "
      "LEFT JOIN staff s ON s.id = r.technician_id AND s.org_id = r.org_id "
      "WHERE r.invoice_document_id = ?1 AND r.org_id = ?2",
      doc["id"].get<std::string>(), ctx.orgId());
  if (!row) return nullptr;
  const std::string status = row->get<std::string>(2);
  json technician = nullptr;
  // Reads the id from the joined staff row and not from the job, so the name is read only when
  // that row exists.
  if (auto staffId = row->get<std::optional<std::string>>(4)) {
    technician = {{"staffId", *staffId}, {"name", row->get<std::string>(5)}};
  }
  return {{"id", row->get<std::string>(0)},
          {"number", row->get<std::string>(1)},
          {"status", status},
          {"partyId", row->get<std::string>(3)},
          {"delivered", status == "delivered"},
          {"technician", technician}};
}

}  // namespace

// The first source that applies wins: a stored id, then a copy, then a party, then the shop's
// defaults.
nlohmann::json editorLoad(Ctx& ctx, const EditorLoadArgs& args) {
  data::Database& db = ctx.db();
  const std::string type = args.type;
  const std::string today = inventory::todayOf(ctx);
  const json settings = settings::readSettings(db, ctx.orgId());

  // Null means that no source has supplied a draft yet, which is what the test after the copy
  // looks at.
  json initial;
  const std::string id = args.id.value_or("");
  const std::string copyId = args.copy.value_or("");
  if (!id.empty()) {
    auto exists = db.get("SELECT type FROM document WHERE id = ?1 AND org_id = ?2 AND deleted_at IS NULL", id, ctx.orgId());
    // A document of another type is reported as not found too, so an invoice's id does not open in
    // the estimate editor.
    if (!exists || exists->get<std::string>(0) != type) {
      throw DomainError("document.not_found", "Unknown document " + id);
    }
    return storedEditorView(ctx, documents::readDocument(ctx, id));
  }
  if (!copyId.empty()) {
    auto exists = db.get("SELECT type FROM document WHERE id = ?1 AND org_id = ?2 AND deleted_at IS NULL", copyId,
                         ctx.orgId());
    // Unlike a wrong id, an unknown copy or one of another type is not an error; the editor then
    // opens a new document.
    if (exists && exists->get<std::string>(0) == type) {
      try {
        initial = draftOf(ctx, documents::readDocument(ctx, copyId), true, today);
      } catch (const DomainError&) {
        initial = nullptr;  // a copy the user may not read starts a new document instead
      }
    }
  }
  // Reached without a copy, or with one that could not be used. id is always empty here, since a
  // stored document has already returned above.
  if (initial.is_null()) {
    const std::string party = args.party.value_or("");
    if (!party.empty() && id.empty()) {
      // A chosen party starts from the blank draft and not from defaultsDraft, so the default
      // terms, notes and due date are not filled in.
      initial = blankDraft(today, textOr(settings["discountLevel"], "overall"));
      initial["partyId"] = party;
    } else {
      initial = defaultsDraft(ctx, type, settings, today);
    }
  }
  // With null as the stored document, the view reports no doc, no party lock and nothing recorded.
  return editorView(ctx, type, nullptr, std::move(initial));
}

// For a document the caller has already read. A void one is refused before any draft is built, so
// this rule also holds for callers other than editorLoad.
json storedEditorView(data::OperationContext& ctx, const json& stored) {
  if (stored["status"] == "void") throw DomainError("document.void_immutable", "A void document cannot be changed");
  json initial = draftOf(ctx, stored, false, inventory::todayOf(ctx));
  return editorView(ctx, stored["type"].get<std::string>(), stored, std::move(initial));
}

// Gives only the draft, without the lists that editorView adds around it.
json newDocumentDraft(data::OperationContext& ctx, const std::string& type) {
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  return defaultsDraft(ctx, type, settings, inventory::todayOf(ctx));
}

// Builds the same draft shape from an input instead of a stored document. Optional fields that are
// missing or of the wrong type mostly fall back to blankDraft's values.
json draftOfInput(data::OperationContext& ctx, const json& input, const std::string& issueDate) {
  data::Database& db = ctx.db();
  const std::set<std::string> itemLevel = itemTaxes(ctx);
  json draft = blankDraft(issueDate, textOr(input.value("discountLevel", json()), "overall"));
  // input is const, where operator[] needs the key to exist, so contains is asked first here and
  // below.
  draft["partyId"] = input.contains("partyId") ? input["partyId"] : json();
  if (input.contains("overallDiscount") && input["overallDiscount"].is_object()) {
    draft["overallDiscount"] = input["overallDiscount"];
  }
  for (const char* key : {"shipping", "adjustment"}) {
    // Only whole numbers are taken, so a fraction or a text leaves the 0 from blankDraft.
    if (input.contains(key) && input[key].is_number_integer()) draft[key] = input[key];
  }
  for (const char* key : {"note", "terms", "headNote", "footNote", "signature", "imageDescription", "shipTo"}) {
    if (input.contains(key)) draft[key] = textOr(input[key]);
  }
  draft["hideShipTo"] = input.value("hideShipTo", false) == true;
  if (input.contains("images") && input["images"].is_array()) draft["images"] = input["images"];
  draft["imageShowOnPdf"] = input.value("imageShowOnPdf", true) != false;
  const std::string size = textOr(input.value("imageSize", json()), "small");
  // Any size other than "medium" or "large" becomes "small".
  draft["imageSize"] = size == "medium" || size == "large" ? size : "small";
  // The input calls these customFields and the draft customValues; the lines below are renamed the
  // same way.
  if (input.contains("customFields") && input["customFields"].is_array()) draft["customValues"] = input["customFields"];

  std::set<std::string> docTaxes;
  json lines = json::array();
  int at = 0;
  for (const json& given : input.value("lines", json::array())) {
    // Lines are numbered from 1 in input order, giving "saved-1", "saved-2" and so on, the same
    // form draftOf makes from stored line numbers.
    json line = {{"key", "saved-" + std::to_string(++at)},
                 {"productId", given.contains("productId") ? given["productId"] : json()},
                 {"description", textOr(given.value("description", json()))},
                 {"qty", given.value("qty", json(0))},
                 {"rate", given.value("rate", json(0))},
                 {"service", false}};
    json taxIds = json::array();
    for (const json& taxId : given.value("taxIds", json::array())) {
      taxIds.push_back(taxId);
      // Tax ids must be strings, because get throws on any other type.
      if (!itemLevel.contains(taxId.get<std::string>())) docTaxes.insert(taxId.get<std::string>());
    }
    line["taxIds"] = taxIds;
    json rates = json::object();
    if (given.contains("taxRates") && given["taxRates"].is_object()) {
      for (const auto& [taxId, bp] : given["taxRates"].items()) {
        // A rate given on a line for a tax that is not item-level is dropped; such rates are read
        // from the input's own taxRates after the loop.
        if (itemLevel.contains(taxId)) rates[taxId] = bp;
      }
    }
    if (!rates.empty()) line["taxRates"] = rates;
    std::string unit = textOr(given.value("unit", json()));
    if (given.contains("productId") && given["productId"].is_string()) {
      // The product is looked up within the shop, so one from elsewhere is not found: the line
      // keeps its productId and any given unit, but gets no code and stays marked as no service.
      if (auto product = db.get("SELECT code, unit, kind FROM product WHERE id = ?1 AND org_id = ?2",
                                given["productId"].get<std::string>(), ctx.orgId())) {
        if (!product->isNull(0)) line["code"] = product->get<std::string>(0);
        if (unit.empty()) unit = product->get<std::string>(1);
        line["service"] = product->get<std::string>(2) == "service";
      }
    }
    if (!unit.empty()) line["unit"] = unit;
    if (given.contains("discount") && given["discount"].is_object()) line["discount"] = given["discount"];
    line["customValues"] = given.contains("customFields") && given["customFields"].is_array() ? given["customFields"]
                                                                                              : json::array();
    if (given.contains("partnerId") && given["partnerId"].is_string()) line["partnerId"] = given["partnerId"];
    lines.push_back(std::move(line));
  }
  draft["lines"] = std::move(lines);
  draft["docTaxIds"] = json(std::vector<std::string>(docTaxes.begin(), docTaxes.end()));
  json rates = json::object();
  if (input.contains("taxRates") && input["taxRates"].is_object()) {
    for (const auto& [taxId, bp] : input["taxRates"].items()) {
      // The reverse of the test on the lines: item-level rates are skipped, so a tax has its rate
      // in one place only.
      if (!itemLevel.contains(taxId)) rates[taxId] = bp;
    }
  }
  draft["taxRates"] = std::move(rates);
  return draft;
}

// Puts the draft together with what the editor offers around it. stored is the document as read,
// or null for a new one; each use below has to allow for null.
json editorView(data::OperationContext& ctx, const std::string& type, const json& stored, json initial) {
  data::Database& db = ctx.db();
  const json settings = settings::readSettings(db, ctx.orgId());
  const std::string id = stored.is_object() ? stored["id"].get<std::string>() : std::string();

  // Gathers the taxes the draft names, on the document and on its lines, so that editorTaxes knows
  // which are in use.
  std::set<std::string> usedTaxes;
  for (const json& taxId : initial["docTaxIds"]) usedTaxes.insert(taxId.get<std::string>());
  for (const json& line : initial["lines"]) {
    for (const json& taxId : line["taxIds"]) usedTaxes.insert(taxId.get<std::string>());
  }
  const std::string walkIn = parties::walkInClient(ctx);
  // Only active staff are offered. The same list serves as the technicians and, through
  // commissionOf, as the commission agents.
  const json technicians =
      idNames(ctx, "SELECT id, name FROM staff WHERE org_id = ?1 AND active = 1 ORDER BY created_at, id");

  json paymentMethods = json::array();
  for (const data::Row& row : db.all(
           "SELECT id, name, kind, is_default FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL "
           "ORDER BY lower(name), id",
           ctx.orgId())) {
    paymentMethods.push_back({{"id", row.get<std::string>(0)},
                              {"name", row.get<std::string>(1)},
                              {"kind", row.get<std::string>(2)},
                              {"isDefault", row.get<bool>(3)}});
  }

  const json org = settings::organizationView(db, ctx.orgId());
  // A copy, so the entry added for delivery notes does not change org. The search first keeps
  // "terms" from being listed twice.
  json formHidden = org["formHidden"];
  if (type == "delivery_note" && std::find(formHidden.begin(), formHidden.end(), "terms") == formHidden.end()) {
    formHidden.push_back("terms");
  }
  const json layout = {{"formHidden", formHidden},
                       {"billHidden", org["billHidden"]},
                       {"hideShipTo", settings.value("hideShipTo", false)},
                       {"fieldLabels", settings::readFieldLabels(textOr(settings["fieldLabels"]))},
                       {"customFields", settings::listCustomFields(ctx, "invoice")},
                       {"itemFields", settings::listCustomFields(ctx, "item")}};

  // Anything else gets an empty record with the same keys, so the editor reads one shape in each
  // case.
  const bool recordsMoney = stored.is_object() && stored["status"] == "issued" &&
                            (type == "invoice" || type == "purchase");
  // "madeFromSource" uses the same test as editorDropFresh: a draft at version 1 with a source
  // document. If one changes, the other must too, or the editor would offer a drop that is then
  // refused.
  return {
      {"type", type},
      {"doc", stored.is_object() ? json{{"id", stored["id"]},
                                        {"status", stored["status"]},
                                        {"number", stored["number"]},
                                        {"version", stored["version"]},
                                        {"sourceDocumentId", stored["sourceDocumentId"]},
                                        {"plannedNumber", stored["plannedNumber"]}}
                                 : json()},
      {"initial", initial},
      {"walkInId", walkIn.empty() ? json() : json(walkIn)},
      {"taxes", documents::editorTaxes(db, ctx.orgId(), usedTaxes, type == "delivery_note")},
      {"nextNumber", documents::previewDocumentNumber(db, ctx.orgId(), type)},
      {"recorded", recordsMoney ? recordedOf(ctx, id)
                                : json{{"payments", json::array()}, {"writtenOff", 0}, {"credit", 0}}},
      {"paymentMethods", paymentMethods},
      {"partyLock", stored.is_object() ? partyLockOf(ctx, stored) : json()},
      {"madeFromSource", stored.is_object() && stored["status"] == "draft" && stored["sourceDocumentId"].is_string() &&
                             stored["version"] == 1},
      {"commission", commissionOf(ctx, type, stored, settings, technicians)},
      {"repairJob", repairJobOf(ctx, stored)},
      {"cctvProject", invoicedWork(ctx,
                                   "SELECT id, number, name, status, party_id AS partyId FROM cctv_project "
                                   "WHERE invoice_document_id = ?1",
                                   stored)},
      {"technicians", technicians},
      {"partners", idNames(ctx, "SELECT id, name FROM partner WHERE org_id = ?1 ORDER BY lower(name), id")},
      {"layout", layout},
  };
}

}  // namespace vorn::areas::editor
