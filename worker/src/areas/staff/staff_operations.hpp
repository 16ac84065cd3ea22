// The operations of the staff area, one per file beside this header, and the area that
// lists them. Worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "data/registry.hpp"

namespace vorn::areas::staff {

data::Operation staffListOperation();
data::Operation staffFormOperation();
data::Operation staffCreateOperation();
data::Operation staffUpdateOperation();
data::Operation staffSetActiveOperation();
data::Operation staffSetPinOperation();
data::Operation staffRemoveOperation();
data::Operation staffSetInviteOperation();
data::Operation staffStartOperation();
data::Operation staffSessionOperation();
data::Operation staffSwitchListOperation();
data::Operation staffSwitchOperation();
data::Operation staffLockOperation();

// Host paths the staff session uses: the start facts of this PC, and the last user kept
// in the host's secure store ({id} or {id: null} to forget).
inline constexpr const char* kStartFactsPath = "staff.startFacts";
inline constexpr const char* kLastUserPath = "staff.lastUser";

// The 24 topics: what the session commands announce, since who is using the app changes
// what every page may see.
std::vector<std::string_view> allTopicNames();

// Keeps `id` (null: forgets) as this PC's last user in the host; failures are ignored.
boost::asio::awaitable<void> rememberLastUser(data::OperationContext& ctx, nlohmann::json id);

data::Area staffArea();

}  // namespace vorn::areas::staff
