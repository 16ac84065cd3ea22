// The six commands of the customer display. Window commands run on a command task (each
// window operation waits for the desktop's main thread); promo commands on the blocking pool.
#include "core/blocking_pool.hpp"
#include "core/call.hpp"
#include "core/command.hpp"
#include "core/states.hpp"
#include "customer/commands.generated.hpp"
#include "customer/customer_commands.hpp"
#include "customer/promo_store.hpp"

namespace vorn::host::customer {
namespace {

// The registry ends the process if the feature was never installed, so install must come before
// any of these commands.
CustomerFeature& feature(HostContext& host) { return host.states->state<CustomerFeature>(); }

}  // namespace

void customerDisplayOpenCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  // The task keeps a plain pointer: the registry never erases a state, so it stays good for as
  // long as the registry lives.
  CustomerFeature* f = &feature(host);
  runCaught(host.spawnTask, r, [call = std::move(call), f](Responder& out) {
    // The arguments are read inside the job, so a failure to read them arises under runCaught like
    // a failure of the window work.
    out.json(f->display->open(customerDisplayOpenArgs(call).remembered));
  });
}

void customerDisplayCheckCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  CustomerFeature* f = &feature(host);
  runCaught(host.spawnTask, r, [call = std::move(call), f](Responder& out) {
    out.json(f->display->check(customerDisplayCheckArgs(call).remembered));
  });
}

// Answers null whether or not a window was open, since close() returns quietly when there is none.
void customerDisplayCloseCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  CustomerFeature* f = &feature(host);
  runCaught(host.spawnTask, r, [f](Responder& out) {
    f->display->close();
    out.json(nullptr);
  });
}

void promoListCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  CustomerFeature* f = &feature(host);
  runCaught(host.spawnBlocking, r, [f](Responder& out) {
    // Starts as an explicit array, so that no pictures gives [] and not null.
    nlohmann::json rows = nlohmann::json::array();
    for (const PromoEntry& e : PromoStore(f->appFolder).list())
      rows.push_back({{"name", e.name}, {"size", e.size}});
    out.json(std::move(rows));
  });
}

void promoWriteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  CustomerFeature* f = &feature(host);
  runCaught(host.spawnBlocking, r, [call = std::move(call), f](Responder& out) {
    // The name comes from the headers because the body is the picture's raw bytes.
    const std::string name = promoWriteHeaders(call).name;
    PromoStore store(f->appFolder);
    (void)store.folder();
    // The closure owns the call, so the body stays alive until the write has ended.
    store.write(name, call.rawBytes());
    out.json(nullptr);
  });
}

void promoDeleteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  CustomerFeature* f = &feature(host);
  runCaught(host.spawnBlocking, r, [call = std::move(call), f](Responder& out) {
    PromoStore(f->appFolder).remove(promoDeleteArgs(call).name);
    out.json(nullptr);
  });
}

}  // namespace vorn::host::customer
