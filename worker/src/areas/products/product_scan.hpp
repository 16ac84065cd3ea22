// The lookup of a scanned or typed code, shared by the products area, the document editor
// and the till: barcode, then product code, then serial number, then the other form of a
// 12- or 13-digit barcode. Runs on the data worker thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/database.hpp"

namespace vorn::areas::products {

struct ScanHit {
  // empty, found, variants, ambiguous, serial or unknown
  std::string kind;
  std::string code;  // the trimmed code looked up
  std::optional<std::string> productId;
  // ambiguous: "code" or "serial"; the products it could be
  std::string by;
  std::vector<std::string> ids;
  // serial: the serial record
  std::optional<std::string> serialId;
  std::optional<std::string> serial;
  std::optional<std::string> serialStatus;
};

ScanHit lookupCode(data::Database& db, const std::string& orgId, const std::string& code);

}  // namespace vorn::areas::products
