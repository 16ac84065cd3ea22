/*
 * Turns bridge commands and worker calls into calls on MirrorStore and shapes the results as JSON
 * or bytes. Each job opens its own store through MirrorStore::forApp(), so no store object is
 * shared between calls. Bridge commands go through onBlockingPool and answer a Responder; worker
 * paths go through settleOnPool, which answers a HostReply and turns exceptions into failed
 * replies. Worker arguments are checked inside the job, so a malformed call is reported by the
 * same route as a failing store.
 */
#include "mirror/mirror_commands.hpp"

#include "mirror/commands.generated.hpp"
#include "mirror/mirror_store.hpp"
#include "core/blocking_pool.hpp"

namespace vorn::host {
namespace {


// Runs work as one job and settles the reply with its result or its failure. MirrorDiskFull is
// caught ahead of std::exception because it is the narrower type; in the other order a full disk
// would arrive as a plain failure.
template <class Work>
void settleOnPool(const BlockingRunner& blocking, data::HostReply reply, Work work) {
  auto job = [reply, work = std::move(work)]() mutable {
    try {
      reply.resolve(work());
    } catch (const MirrorDiskFull& e) {
      // The name the worker's storage-error test knows a full disk by.
      reply.reject(nlohmann::json{{"code", "QuotaExceededError"}, {"message", e.what()}});
    } catch (const std::exception& e) {
      reply.fail(failureText(e));
    }
  };
  // With an empty runner the job runs on the calling thread, and the reply is settled before this
  // returns.
  if (blocking)
    blocking(std::move(job));
  else
    job();
}

// mirrorEntryJson gives an ordered_json, a different type from the json the replies take, so the
// entry crosses over as text.
nlohmann::json entryJson(const MirrorEntry& e) { return nlohmann::json::parse(mirrorEntryJson(e).dump()); }

nlohmann::json entriesJson(const std::vector<MirrorEntry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries) list.push_back(entryJson(e));
  return list;
}

// A byte-array argument, viewed in place (a database copy is not copied again).
std::string_view bytesArg(const nlohmann::json& args, std::size_t i, const std::string& path) {
  // The view returned points into args, so the caller must keep args alive and unchanged while it
  // uses the bytes; the worker paths do so by capturing args in the job.
  if (!args.is_array() || args.size() <= i || !args[i].is_binary()) throw CommandFailure("ipc.bad_args: " + path);
  const auto& b = args[i].get_binary();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

namespace mirror {

void mirrorWriteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const auto headers = mirrorWriteHeaders(call);
    // The folder is asked for before the headers are judged, so a missing app folder is reported
    // ahead of a missing header.
    auto store = MirrorStore::forApp();
    (void)store.folder();
    // A damaged database needs neither a digest nor a migration, so this branch comes before those
    // checks.
    if (headers.damaged) {
      out.json(entryJson(store.writeDamaged(call.rawBytes())));
      return;
    }
    if (!headers.sha256) throw CommandFailure("missing x-sha256 header");
    if (!headers.migration) throw CommandFailure("missing x-migration header");
    auto migration = parseMigration(*headers.migration);
    if (!migration) throw CommandFailure("x-migration is not a number");
    out.json(entryJson(store.write(call.rawBytes(), *headers.sha256, *migration)));
  });
}

void mirrorListCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [](Responder& out) { out.json(entriesJson(MirrorStore::forApp().list())); });
}

void mirrorReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string name = mirrorReadArgs(call).name;
  onBlockingPool(host, r, [name = std::move(name)](Responder& out) { out.bytes(MirrorStore::forApp().read(name)); });
}

void mirrorKeepCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [](Responder& out) {
    MirrorStore::forApp().keep();
    out.json(nullptr);
  });
}

}  // namespace mirror

std::vector<data::HostCalls::Serving> serveMirrorPaths(data::HostCalls& calls, BlockingRunner blocking) {
  std::vector<data::HostCalls::Serving> served;
  served.push_back(calls.serve("mirror.list", [blocking](nlohmann::json, data::HostReply reply) {
    settleOnPool(blocking, reply, [] { return entriesJson(MirrorStore::forApp().list()); });
  }));
  served.push_back(calls.serve("mirror.read", [blocking](nlohmann::json args, data::HostReply reply) {
    settleOnPool(blocking, reply, [args] {
      if (!args.is_array() || args.empty() || !args[0].is_string()) throw CommandFailure("ipc.bad_args: mirror.read");
      auto bytes = MirrorStore::forApp().read(args[0].get<std::string>());
      // Wrapped as binary JSON; a plain vector of bytes would become an array of numbers.
      return nlohmann::json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    });
  }));
  served.push_back(calls.serve("mirror.write", [blocking](nlohmann::json args, data::HostReply reply) {
    settleOnPool(blocking, reply, [args = std::move(args)] {
      auto bytes = bytesArg(args, 0, "mirror.write");
      // bytesArg has vouched only for argument 0; the digest and the migration must be checked
      // before the get calls below.
      if (args.size() < 3 || !args[1].is_string() || !args[2].is_number_integer())
        throw CommandFailure("ipc.bad_args: mirror.write");
      // The worker hashed these bytes itself before handing them over in memory.
      auto entry =
          MirrorStore::forApp().writeDigested(bytes, args[1].get<std::string>(), args[2].get<std::int64_t>());
      return entryJson(entry);
    });
  }));
  served.push_back(calls.serve("mirror.saveDamaged", [blocking](nlohmann::json args, data::HostReply reply) {
    settleOnPool(blocking, reply, [args = std::move(args)] {
      MirrorStore::forApp().writeDamaged(bytesArg(args, 0, "mirror.saveDamaged"));
      return nlohmann::json(nullptr);
    });
  }));
  served.push_back(calls.serve("mirror.keep", [blocking](nlohmann::json, data::HostReply reply) {
    settleOnPool(blocking, reply, [] {
      MirrorStore::forApp().keep();
      return nlohmann::json(nullptr);
    });
  }));
  return served;
}

}  // namespace vorn::host
