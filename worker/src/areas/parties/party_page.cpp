// partyPage: a page of the party list. The limit is rounded down and never negative; the
// cursor of a row is {pos, id}, its place in the ordered list and its id.
#include <algorithm>
#include <cmath>

#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_list.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

constexpr std::int64_t kLargestPage = 500;

std::int64_t pageLimit(double given) {
  const double limit = std::floor(given);
  if (!(limit > 0)) return 0;
  return std::min<std::int64_t>(static_cast<std::int64_t>(std::min(limit, 1e9)), kLargestPage);
}

}  // namespace

json partyPage(Ctx& ctx, const PartyPageArgs& args) {
  return partyList(ctx, partyFilter(args.kind, args.search, args.archived, args.sort), args.after,
                   pageLimit(args.limit));
}

}  // namespace vorn::areas::parties
