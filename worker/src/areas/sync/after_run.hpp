// The work after a good sync run: on the owner's PC the staff rows are brought in step with
// the team online, and on every PC the shop's pictures are exchanged (those this PC has go
// up, those it lacks come down). Neither ever fails a run: a failure is kept here and ends
// the step quietly. The state lives in the controller, in memory, for the worker's life;
// worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::sync {

// When the team was last read, and whether that failed.
struct TeamReconcile {
  std::optional<std::int64_t> lastAt;
  bool failed = false;
};

// Due when the last reading is 10 minutes old while invitations wait for their people, 6
// hours old otherwise, and at once after a failure.
bool teamReconcileDue(data::Database& db, const std::string& orgId, const TeamReconcile& state, std::int64_t now);

// Reads the team (host path "team") and links the staff rows to it. Answers true when a row
// changed. Never throws: a failure (offline, no staff.manage for the person using the app)
// makes the next one due at once.
boost::asio::awaitable<bool> reconcileTeam(data::OperationContext& ctx, TeamReconcile& state);

// What the picture exchange remembers between runs.
struct PictureExchange {
  // Names this worker saw go up or come down.
  std::set<std::string> seen;
  // Names that came back missing or failed, and until when they are not asked for again.
  std::map<std::string, std::int64_t> pausedUntil;
  // The shop has no picture service: nothing is tried before then.
  std::int64_t unavailableUntil = 0;
  bool running = false;
  bool again = false;
};

// The picture names the synced picture columns use behind this PC's picture prefix, that a
// picture of the shop may have (a letter or digit, up to 100 letters, digits, hyphens or
// underscores, then .jpg, .jpeg, .png or .webp), sorted, each once.
std::vector<std::string> pictureNamesInUse(data::Database& db);

// One exchange: asks which names are here (host path "pictures.present"), uploads the ones
// not yet seen ("pictures.upload"), downloads the missing ones ("pictures.download").
// Answers true when a picture came down. Never throws.
boost::asio::awaitable<bool> exchangePictures(data::OperationContext& ctx, PictureExchange& state);

}  // namespace vorn::areas::sync
