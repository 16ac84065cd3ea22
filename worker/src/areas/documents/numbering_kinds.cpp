/*
 * Holds the numbered kinds in one constant table and answers by plain comparison which are
 * vouchers, which are service work, and what default prefix a service-work kind has.
 */
#include "areas/documents/numbering_kinds.hpp"

#include <algorithm>
#include <array>

namespace vorn::areas::documents {

namespace {

constexpr std::array<std::string_view, 15> kNumberedKinds = {
    "invoice",  "purchase", "sales_return", "purchase_return", "estimate",
    "sale_order", "delivery_note", "purchase_order", "receipt", "payment",
    "expense",  "credit_note", "pc_build", "repair_job", "cctv_project"};

}  // namespace

std::span<const std::string_view> numberedKinds() { return kNumberedKinds; }

bool isVoucherKind(std::string_view kind) { return kind == "receipt" || kind == "payment"; }

bool isServiceWorkKind(std::string_view kind) {
  return kind == "pc_build" || kind == "repair_job" || kind == "cctv_project";
}

// Any other kind gets an empty view, not an error, so callers can test for it.
std::string_view serviceWorkPrefix(std::string_view kind) {
  if (kind == "pc_build") return "PC";
  if (kind == "repair_job") return "RJ";
  if (kind == "cctv_project") return "CP";
  return {};
}

}  // namespace vorn::areas::documents
