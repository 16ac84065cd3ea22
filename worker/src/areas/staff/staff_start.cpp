#include <boost/asio/awaitable.hpp>

#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "data/topics.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

std::string text(const json& facts, const char* key) {
  auto found = facts.find(key);
  return found != facts.end() && found->is_string() ? found->get<std::string>() : "";
}

// The facts come from the host (its account session and secure store), never from the
// page's arguments: a page cannot pick whose session opens without a PIN.
StartFacts readFacts(const json& facts) {
  StartFacts out;
  if (!facts.is_object()) return out;
  out.ownPc = facts.value("ownPc", false) == true;
  out.email = text(facts, "email");
  out.memberId = text(facts, "memberId");
  out.ownerAccount = facts.value("ownerAccount", false) == true;
  std::string last = text(facts, "lastUserId");
  // A staff member's own PC never opens someone else's session from a remembered user.
  if (!last.empty() && !out.ownPc) out.lastUserId = last;
  return out;
}

// The person to remember as this PC's last user: the session's active person in staff
// mode, outside a staff member's own PC.
json personToRemember(const json& view) {
  if (view["mode"] == true && view["ownPc"] == false && view["active"].is_object()) {
    return view["active"]["id"];
  }
  return json();
}

}  // namespace

std::vector<std::string_view> allTopicNames() {
  auto topics = data::allTopics();
  return {topics.begin(), topics.end()};
}

// Remembers the session's person as this PC's last user, in the host. Failures are
// ignored: the last user only saves a switch at the next start.
boost::asio::awaitable<void> rememberLastUser(data::OperationContext& ctx, json id) {
  // Built before the await: braced lists inside a coroutine trip GCC 12.
  json args = json::object();
  args["id"] = std::move(id);
  try {
    co_await ctx.hostCall(kLastUserPath, std::move(args));
  } catch (...) {
  }
}

boost::asio::awaitable<nlohmann::json> staffStart(Ctx& ctx, StaffStartArgs) {
  json facts;
  try {
    facts = co_await ctx.hostCall(kStartFactsPath, json::object());
  } catch (...) {
    // A host without accounts or a secure store: no facts, nothing remembered.
  }
  json view = ctx.db().transaction([&] {
    session(ctx).facts = readFacts(facts);
    resolveSession(ctx, /*mayCreateOwner=*/true);
    return sessionView(ctx);
  });
  json person = personToRemember(view);
  if (!person.is_null()) co_await rememberLastUser(ctx, std::move(person));
  co_return view;
}

}  // namespace vorn::areas::staff
