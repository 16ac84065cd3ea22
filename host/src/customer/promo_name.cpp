/*
 * Splits a name at its first dot and at the first hyphen after the prefix, then checks the pieces;
 * since none of them may hold a slash or a further dot, an accepted name is a single path
 * component.
 */
#include "customer/promo_name.hpp"

namespace vorn::host {
namespace {

bool isPart(std::string_view s) {
  if (s.empty() || s.size() > 16) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

bool isPromoName(std::string_view name) {
  constexpr std::string_view kPrefix = "promo-";
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = name.substr(kPrefix.size());
  auto dot = rest.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view stem = rest.substr(0, dot), ext = rest.substr(dot + 1);
  auto hyphen = stem.find('-');
  if (hyphen == std::string_view::npos) return false;
  // promo-a1-b2.png gives a1 and b2; promo-a-b-c.png is refused because its second part would be
  // "b-c".
  if (!isPart(stem.substr(0, hyphen)) || !isPart(stem.substr(hyphen + 1))) return false;
  return ext == "png" || ext == "jpg" || ext == "webp";
}

}  // namespace vorn::host
