/*
 * Connects the picture store to two kinds of caller: the bridge's image commands and the worker's
 * pictures.* paths. Both wrap their work in a job that turns an exception into a failure reply,
 * and both hand the job to the host's runner or run it in place when there is none. Arguments are
 * parsed inside the job, so a malformed request is answered the same way as a store failure.
 */
#include "images/picture_commands.hpp"

#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "images/commands.generated.hpp"
#include "images/picture_store.hpp"

namespace vorn::host {
namespace {

// Runs `work` inside the command's task and answers its failure text when it throws.
template <class Work>
void inTask(HostContext& host, std::shared_ptr<Responder> r, Work work) {
  // The job owns a share of the responder, since the command handler may have returned long before
  // a spawned task runs.
  auto job = [r, work = std::move(work)]() mutable {
    try {
      // The work should answer as its last step: a throw after an answer would lead to fail() on a
      // responder that has already replied.
      work(*r);
    } catch (const std::exception& e) {
      r->fail(failureText(e));
    }
  };
  if (host.spawnTask)
    host.spawnTask(std::move(job));
  else
    job();
}

// One entry that is not a string refuses the whole list, so the store never sees part of a
// request. An empty array is valid and gives an empty list.
std::vector<std::string> namesOf(const nlohmann::json& value) {
  if (!value.is_array()) throw CommandFailure("ipc.bad_args");
  std::vector<std::string> names;
  for (const auto& v : value) {
    if (!v.is_string()) throw CommandFailure("ipc.bad_args");
    names.push_back(v.get<std::string>());
  }
  return names;
}

}  // namespace

namespace images {

void imageWriteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  // The call is moved into the closure because the raw body is read only when the job runs,
  // possibly after this function has returned.
  inTask(host, r, [call = std::move(call)](Responder& out) {
    const auto headers = imageWriteHeaders(call);
    auto store = PictureStore::forApp();
    (void)store.folder();
    store.write(headers.name, call.rawBody());
    out.json(nullptr);
  });
}

void imageReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  inTask(host, r, [call = std::move(call)](Responder& out) {
    auto store = PictureStore::forApp();
    (void)store.folder();
    out.bytes(store.read(imageReadArgs(call).name));
  });
}

void imageDeleteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  inTask(host, r, [call = std::move(call)](Responder& out) {
    auto store = PictureStore::forApp();
    (void)store.folder();
    store.remove(imageDeleteArgs(call).name);
    out.json(nullptr);
  });
}

void imagePresentCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  inTask(host, r, [call = std::move(call)](Responder& out) {
    auto store = PictureStore::forApp();
    (void)store.folder();
    out.json(store.present(imagePresentArgs(call).names));
  });
}

void imageSizesCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  inTask(host, r, [call = std::move(call)](Responder& out) {
    auto store = PictureStore::forApp();
    (void)store.folder();
    // Starts as an array so that a request matching nothing answers [] and not null.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : store.sizes(imageSizesArgs(call).names))
      rows.push_back({{"name", row.name}, {"size", row.size}});
    out.json(std::move(rows));
  });
}

void imageImportCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  // Looked up here because the job does not capture the host; it holds a bare pointer, so the
  // state must live until the job has finished.
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  inTask(host, r, [call = std::move(call), chosen](Responder& out) {
    auto store = PictureStore::forApp();
    (void)store.folder();
    out.json(store.import(imageImportArgs(call).path, *chosen));
  });
}

}  // namespace images

std::vector<data::HostCalls::Serving> servePicturePaths(data::HostCalls& calls,
                                                        std::function<void(std::function<void()>)> blocking) {
  // Shared reply path of the handlers below: the result of the work resolves the reply, and an
  // exception fails it with its text. The runner is copied in, and each handler copies this
  // closure, so nothing refers back to this function's locals. Without a runner the work happens
  // on the thread that delivered the request.
  auto settle = [blocking](data::HostReply reply, auto work) {
    auto job = [reply, work]() {
      try {
        reply.resolve(work());
      } catch (const std::exception& e) {
        reply.fail(failureText(e));
      }
    };
    if (blocking)
      blocking(job);
    else
      job();
  };
  std::vector<data::HostCalls::Serving> served;
  served.push_back(calls.serve("pictures.present", [settle](nlohmann::json args, data::HostReply reply) {
    settle(reply, [args] {
      // Arguments arrive as one array with the name list first. Emptiness has to be ruled out
      // before args[0], because indexing a const JSON array past its end is undefined behaviour.
      if (!args.is_array() || args.empty()) throw CommandFailure("ipc.bad_args: pictures.present");
      return nlohmann::json(PictureStore::forApp().present(namesOf(args[0])));
    });
  }));
  served.push_back(calls.serve("pictures.read", [settle](nlohmann::json args, data::HostReply reply) {
    settle(reply, [args] {
      if (!args.is_array() || args.empty()) throw CommandFailure("ipc.bad_args: pictures.read");
      auto store = PictureStore::forApp();
      nlohmann::json found = nlohmann::json::array();
      // Names the store does not have are left out, so the answer can be shorter than the request
      // and must be matched by name, not by position.
      for (const auto& name : store.present(namesOf(args[0]))) {
        std::string bytes;
        try {
          bytes = store.read(name);
        } catch (const CommandFailure&) {
          continue;  // gone between the look and the read: not present
        }
        // Bytes travel as a JSON binary value, because picture data is not valid UTF-8 and a JSON
        // string holding it could not be serialised as text.
        found.push_back({{"name", name}, {"bytes", nlohmann::json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}});
      }
      return found;
    });
  }));
  // pictures.write [name, bytes]: a picture the worker brings back from a whole backup,
  // written by the store's own rules (name, type from the bytes, size).
  served.push_back(calls.serve("pictures.write", [settle](nlohmann::json args, data::HostReply reply) {
    settle(reply, [args] {
      // The size test comes first, as it guards both index accesses after it.
      if (!args.is_array() || args.size() < 2 || !args[0].is_string() || !args[1].is_binary())
        throw CommandFailure("ipc.bad_args: pictures.write");
      // Refers to the bytes inside args, which the closure owns, so the view passed to write()
      // stays valid for the whole call without a copy.
      const auto& bytes = args[1].get_binary();
      PictureStore::forApp().write(args[0].get<std::string>(),
                                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return nlohmann::json(nullptr);
    });
  }));
  return served;
}

}  // namespace vorn::host
