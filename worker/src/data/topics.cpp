#include "data/topics.hpp"

#include <algorithm>
#include <array>

namespace vorn::data {

namespace {

constexpr std::array<std::string_view, 24> kTopics = {
    "organization", "numbering",      "terms",     "customFields", "parties", "products",
    "taxes",        "paymentMethods", "documents", "payments",     "stock",   "expenses",
    "staff",        "commission",     "recurring", "serials",      "builds",  "warranty",
    "partners",     "payroll",        "repairs",   "cctv",         "sync",    "backup",
};

constexpr std::array<std::string_view, 12> kDocumentTopics = {
    "documents", "numbering", "payments", "stock",    "commission", "recurring",
    "parties",   "serials",   "builds",   "warranty", "repairs",    "cctv",
};

}  // namespace

std::span<const std::string_view> allTopics() { return kTopics; }

bool isTopic(std::string_view name) {
  return std::find(kTopics.begin(), kTopics.end(), name) != kTopics.end();
}

std::span<const std::string_view> documentTopics() { return kDocumentTopics; }

}  // namespace vorn::data
