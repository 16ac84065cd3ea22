// The rows of the serial lookups: a serial with its product, its sale and its installation
// site, in status order (in stock, sold, faulty, others) then key.
#pragma once

#include <nlohmann/json.hpp>

#include "data/database.hpp"

namespace vorn::areas::inventory {

// Ends with "AND "-ready text: the caller appends its condition on ?2, then the order.
inline constexpr const char* kLookupSelect =
    "SELECT s.id, s.serial, s.status, s.source, s.received_on, s.sold_on, s.product_id, p.name AS product_name, "
    "d.id AS document_id, d.number AS document_number, s.party_id, pa.name AS party_name, c.number AS site_number "
    "FROM product_serial s JOIN product p ON p.id = s.product_id LEFT JOIN party pa ON pa.id = s.party_id "
    "LEFT JOIN document_line l ON l.id = s.sold_line_id LEFT JOIN document d ON d.id = l.document_id "
    "LEFT JOIN cctv_project c ON c.id = s.cctv_project_id WHERE s.org_id = ?1 AND ";
// Binds the row limit as ?3.
inline constexpr const char* kLookupOrder =
    " ORDER BY CASE s.status WHEN 'in_stock' THEN 0 WHEN 'sold' THEN 1 WHEN 'faulty' THEN 2 ELSE 3 END, "
    "s.serial_key, s.id LIMIT ?3";

inline nlohmann::json lookupRow(const data::Row& row) {
  const nlohmann::json raw = row.toJson();
  return {{"id", raw["id"]},
          {"serial", raw["serial"]},
          {"status", raw["status"]},
          {"source", raw["source"]},
          {"receivedOn", raw["received_on"]},
          {"soldOn", raw["sold_on"]},
          {"productId", raw["product_id"]},
          {"productName", raw["product_name"]},
          {"documentId", raw["document_id"]},
          {"documentNumber", raw["document_number"]},
          {"partyId", raw["party_id"]},
          {"partyName", raw["party_name"]},
          {"siteNumber", raw["site_number"]}};
}

}  // namespace vorn::areas::inventory
