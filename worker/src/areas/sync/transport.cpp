/*
 * Carries sync calls to the host and turns its JSON answers into checked structs. The
 * HostTransport methods pack their arguments into a JSON array, await ctx.hostCall under a fixed
 * path name and pass the answer to a read function, which throws bad_answer at the first required
 * field of the wrong shape. The transport keeps no state between calls.
 */
#include "areas/sync/transport.hpp"

#include "data/domain_error.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// Being noreturn, it lets the readers use an iterator right after the check that would have
// thrown.
[[noreturn]] void badAnswer(const std::string& what) {
  throw data::DomainError("bad_answer", "The shop's answer was not understood: " + what);
}

// Accepts a whole number written either way: 12 and 12.0 both give 12, while 12.5, -1, text and a
// missing key are refused.
std::int64_t wholeAtLeastZero(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) badAnswer(key);
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // Written as a negated comparison so that NaN is refused too.
    if (!(value >= 0) || value != static_cast<double>(static_cast<std::int64_t>(value))) badAnswer(key);
    return static_cast<std::int64_t>(value);
  }
  // An unsigned number too large for 64 signed bits turns negative in this conversion and is
  // refused here as well.
  if (it->is_number_integer() && it->get<std::int64_t>() < 0) badAnswer(key);
  return it->get<std::int64_t>();
}

class HostTransport final : public Transport {
 public:
  asio::awaitable<Registration> registerPc(data::OperationContext& ctx) override {
    co_return readRegistration(co_await ctx.hostCall("transport.register", json::array()));
  }
  asio::awaitable<PushAnswer> push(data::OperationContext& ctx, json changes) override {
    json args = json::array();
    // The whole list of changes becomes one argument instead of being spread over several.
    args.push_back(std::move(changes));
    co_return readPushAnswer(co_await ctx.hostCall("transport.push", std::move(args)));
  }
  asio::awaitable<PullAnswer> pull(data::OperationContext& ctx, std::int64_t since,
                                   std::optional<std::int64_t> limit) override {
    json args = json::array({since});
    // Without a limit the host gets one argument, not a null in second place.
    if (limit) args.push_back(*limit);
    co_return readPullAnswer(co_await ctx.hostCall("transport.pull", std::move(args)));
  }
  asio::awaitable<json> counts(data::OperationContext& ctx) override {
    json answer = co_await ctx.hostCall("counts", json::array());
    // Only the outer shape is checked; whoever reads the counts must check the entries.
    if (!answer.is_object()) badAnswer("counts");
    co_return answer;
  }
};

}  // namespace

std::shared_ptr<Transport> hostTransport() { return std::make_shared<HostTransport>(); }

Registration readRegistration(const json& answer) {
  if (!answer.is_object()) badAnswer("register");
  Registration out;
  auto shop = answer.find("shopId");
  if (shop == answer.end() || !shop->is_string() || shop->get<std::string>().empty()) badAnswer("shopId");
  out.shopId = shop->get<std::string>();
  auto series = answer.find("series");
  // The series is optional: when absent or not text it stays empty, unlike shopId, which must be
  // non-empty text.
  if (series != answer.end() && series->is_string()) out.series = series->get<std::string>();
  out.head = wholeAtLeastZero(answer, "head");
  return out;
}

PushAnswer readPushAnswer(const json& answer) {
  if (!answer.is_object()) badAnswer("push");
  return {wholeAtLeastZero(answer, "accepted"), wholeAtLeastZero(answer, "seq")};
}

PullAnswer readPullAnswer(const json& answer) {
  if (!answer.is_object()) badAnswer("pull");
  auto rows = answer.find("rows");
  if (rows == answer.end() || !rows->is_array()) badAnswer("rows");
  PullAnswer out;
  for (const json& row : *rows) {
    if (!row.is_object()) badAnswer("row");
    PulledRow r;
    auto tbl = row.find("tbl");
    auto id = row.find("id");
    if (tbl == row.end() || !tbl->is_string()) badAnswer("tbl");
    if (id == row.end() || !id->is_string()) badAnswer("id");
    r.tbl = tbl->get<std::string>();
    r.id = id->get<std::string>();
    auto data = row.find("data");
    // Missing or non-object data leaves the empty object, so a deleted row needs none.
    if (data != row.end() && data->is_object()) r.data = *data;
    auto deleted = row.find("deleted");
    if (deleted == row.end() || !deleted->is_boolean()) badAnswer("deleted");
    r.deleted = deleted->get<bool>();
    r.seq = wholeAtLeastZero(row, "seq");
    out.rows.push_back(std::move(r));
  }
  out.next = wholeAtLeastZero(answer, "next");
  auto more = answer.find("more");
  // Anything but a true boolean counts as no more rows.
  out.more = more != answer.end() && more->is_boolean() && more->get<bool>();
  return out;
}

}  // namespace vorn::areas::sync
