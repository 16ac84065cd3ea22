/*
 * Builds all that the serial page needs for one serial in a single JSON answer. One joined query
 * reads the serial with its product, party and sale document, and an id that finds nothing ends
 * the work there. Separate queries by serial id then add the events, the newest warranty cover and
 * the claims. The warranty shown comes from that cover or, failing one, is worked out from the
 * sale date and the product's warranty through periodEnd. Nothing is written to the database.
 */
#include <chrono>
#include <cstdio>

#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

namespace {

// The last day of a warranty period started on `start`: for days that many days later;
// for months and years the same day that many months later, or the month's last day when
// it has fewer days.
std::string periodEnd(const std::string& start, std::int64_t value, const std::string& unit) {
  using namespace std::chrono;
  const data::IsoDate date = data::parseIsoDate(start);
  const year_month_day from{year{date.year}, month{static_cast<unsigned>(date.month)},
                            day{static_cast<unsigned>(date.day)}};
  year_month_day end = from;
  if (unit == "days") {
    // Going through sys_days counts real calendar days across month ends: 2024-01-31 plus 30 days
    // is 2024-03-01.
    end = year_month_day{sys_days{from} + days{value}};
  } else {
    // Adding to a year_month carries into the year without touching the day: 2023-11 plus 3 months
    // is 2024-02, and 2 years are added as 24 months. A unit other than days or years is counted
    // as months.
    const year_month later = year_month{from.year(), from.month()} + months{unit == "years" ? value * 12 : value};
    end = later.year() / later.month() / from.day();
    // The day is put back unchecked, so 2024-01-31 plus 1 month first gives 31 February, which is
    // not ok() and becomes 2024-02-29. A start on the 15th is never moved.
    if (!end.ok()) end = year_month_day{year_month_day_last{later.year(), month_day_last{later.month()}}};
  }
  char text[16];
  // The zero padding matters: the result is later compared with today's date as text, which
  // follows the calendar only when year, month and day have fixed widths.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(end.year()),
                static_cast<unsigned>(end.month()), static_cast<unsigned>(end.day()));
  return text;
}

}  // namespace

// A serial with its history in the order written, its product, its latest warranty cover
// and its claims, as stored, and the warranty the serial page shows; null for a serial of
// another shop or none.
nlohmann::json serialDetail(Ctx& ctx, const SerialDetailArgs& args) {
  auto& db = ctx.db();
  const std::string& id = args.id;
  // The LEFT JOINs keep a serial that has no party or no sale yet, with nulls in those columns.
  // The org_id condition is what makes another shop's serial come back as no row.
  auto row = db.get(
      "SELECT s.id, s.product_id, s.serial, s.status, s.source, s.source_line_id, s.received_on, s.sold_line_id, "
      "s.sold_on, s.party_id, s.partner_id, s.cctv_project_id, s.created_at, s.updated_at, "
      "pa.name AS party_name, d.id AS sold_document_id, d.number AS sold_document_number, "
      "p.name AS product_name, p.inventory_enabled, p.warranty_value, p.warranty_unit "
      "FROM product_serial s JOIN product p ON p.id = s.product_id LEFT JOIN party pa ON pa.id = s.party_id "
      "LEFT JOIN document_line l ON l.id = s.sold_line_id LEFT JOIN document d ON d.id = l.document_id "
      "WHERE s.org_id = ?1 AND s.id = ?2",
      ctx.orgId(), id);
  if (!row) return nullptr;
  // The JSON is keyed by the query's column names and aliases. As raw is const, reading a key that
  // it lacks is not allowed by the library, so the SELECT and the keys used below must change
  // together.
  const nlohmann::json raw = row->toJson();
  nlohmann::json history = nlohmann::json::array();
  // Ordering by rowid rather than occurred_on leaves a backdated event at the place where it was
  // written. Events without a document stay, with a null number and type.
  for (const data::Row& event : db.all(
           "SELECT e.id, e.kind, e.document_id, d.number AS document_number, d.type AS document_type, "
           "e.document_line_id, e.party_id, e.occurred_on, e.note, e.created_at FROM serial_event e "
           "LEFT JOIN document d ON d.id = e.document_id WHERE e.serial_id = ?1 ORDER BY e.rowid",
           id)) {
    const nlohmann::json e = event.toJson();
    history.push_back({{"id", e["id"]},
                       {"kind", e["kind"]},
                       {"documentId", e["document_id"]},
                       {"documentNumber", e["document_number"]},
                       {"documentType", e["document_type"]},
                       {"documentLineId", e["document_line_id"]},
                       {"partyId", e["party_id"]},
                       {"occurredOn", e["occurred_on"]},
                       {"note", e["note"]},
                       {"createdAt", e["created_at"]}});
  }
  nlohmann::json cover = nullptr;
  // The id breaks ties between covers created at the same time, so the choice is stable. The
  // status is not filtered: the newest cover is taken whatever its status is.
  if (auto found = db.get("SELECT id, kind, document_id, start_on, end_on, period_value, period_unit, status "
                          "FROM warranty_cover WHERE serial_id = ?1 ORDER BY created_at DESC, id DESC LIMIT 1",
                          id)) {
    const nlohmann::json c = found->toJson();
    cover = {{"id", c["id"]},         {"kind", c["kind"]},          {"documentId", c["document_id"]},
             {"startOn", c["start_on"]}, {"endOn", c["end_on"]},      {"periodValue", c["period_value"]},
             {"periodUnit", c["period_unit"]}, {"status", c["status"]}};
  }
  // The warranty shown: the latest cover's period when the sale wrote one; else, for a
  // sold serial of a product with a warranty, the product's period from the sale date, as
  // a cover of that sale would have it. `ended` when its last day is before today.
  nlohmann::json warranty = nullptr;
  // A stored cover wins even if the product's warranty has since been changed, since its dates and
  // period are copied as they stand.
  if (!cover.is_null()) {
    warranty = {{"fromCover", true},         {"startOn", cover["startOn"]},
                {"endOn", cover["endOn"]},     {"periodValue", cover["periodValue"]},
                {"periodUnit", cover["periodUnit"]}};
  } else if (raw["status"] == "sold" && raw["sold_on"].is_string() && raw["warranty_value"].is_number_integer() &&
             raw["warranty_value"].get<std::int64_t>() > 0 && raw["warranty_unit"].is_string()) {
    // A serial sold on 2024-03-15 with a warranty of 12 months gets 2025-03-15 as its end. This is
    // worked out on each read, so it follows later changes to the product's warranty.
    const std::string start = raw["sold_on"].get<std::string>();
    warranty = {{"fromCover", false},
                {"startOn", start},
                {"endOn", periodEnd(start, raw["warranty_value"].get<std::int64_t>(),
                                    raw["warranty_unit"].get<std::string>())},
                {"periodValue", raw["warranty_value"]},
                {"periodUnit", raw["warranty_unit"]}};
  }
  // A warranty whose last day is today has not ended, as the comparison is strict. When the cover
  // has no end date, the ended key is left out rather than set to false.
  if (!warranty.is_null() && warranty["endOn"].is_string()) warranty["ended"] = warranty["endOn"].get<std::string>() < todayOf(ctx);
  nlohmann::json claims = nlohmann::json::array();
  // Claims made on the same day fall back to created_at and then id, which keeps their order the
  // same between reads.
  for (const data::Row& claim : db.all("SELECT id, claimed_on, issue, outcome, outcome_on FROM warranty_claim "
                                       "WHERE serial_id = ?1 ORDER BY claimed_on, created_at, id",
                                       id)) {
    const nlohmann::json c = claim.toJson();
    claims.push_back({{"id", c["id"]},
                      {"claimedOn", c["claimed_on"]},
                      {"issue", c["issue"]},
                      {"outcome", c["outcome"]},
                      {"outcomeOn", c["outcome_on"]}});
  }
  // Values go out as stored, with nulls kept, except inventoryEnabled, which is turned from a
  // number into a boolean. The cover is given beside the warranty because it also carries the id,
  // kind, document and status.
  return {{"row",
           {{"id", raw["id"]},
            {"productId", raw["product_id"]},
            {"serial", raw["serial"]},
            {"status", raw["status"]},
            {"source", raw["source"]},
            {"sourceLineId", raw["source_line_id"]},
            {"receivedOn", raw["received_on"]},
            {"soldLineId", raw["sold_line_id"]},
            {"soldOn", raw["sold_on"]},
            {"soldDocumentId", raw["sold_document_id"]},
            {"soldDocumentNumber", raw["sold_document_number"]},
            {"partyId", raw["party_id"]},
            {"partyName", raw["party_name"]},
            {"partnerId", raw["partner_id"]},
            {"cctvProjectId", raw["cctv_project_id"]},
            {"createdAt", raw["created_at"]},
            {"updatedAt", raw["updated_at"]}}},
          {"history", history},
          {"product",
           {{"id", raw["product_id"]},
            {"name", raw["product_name"]},
            {"inventoryEnabled", raw["inventory_enabled"] != 0},
            {"warrantyValue", raw["warranty_value"]},
            {"warrantyUnit", raw["warranty_unit"]}}},
          {"cover", cover},
          {"warranty", warranty},
          {"claims", claims}};
}

}  // namespace vorn::areas::inventory
