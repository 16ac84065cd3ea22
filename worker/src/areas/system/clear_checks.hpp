// The checks both clears pass before anything is removed, in this order: the owner, the
// typed word, a checked safety copy of the last 10 minutes, the shop's sync state (or the
// only-copy box), then a forced mirror copy of the data in use. The accepted safety copy
// is forgotten once they pass. Awaits the mirror copy: run outside any transaction.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::areas::system {

enum class ClearKind { kShop, kThisPc };

// `confirm` is the typed word ("CLEAR"); `onlyCopy` the ticked only-copy box.
boost::asio::awaitable<void> checkBeforeClear(data::OperationContext& ctx, std::string confirm, bool onlyCopy,
                                              ClearKind kind);

// Announces every topic: a clear or a restore changes the whole shop.
void announceWholeShop(data::OperationContext& ctx);

}  // namespace vorn::areas::system
