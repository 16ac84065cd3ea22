/*
 * Turns the worker's online calls into jobs for two threads, which ask the hosted API or the
 * picture share and then settle the reply. The data paths made in serve() go through asAccount,
 * which tests the account link on the job's thread; the live.* paths answer on the caller's
 * thread, because the channel's methods return at once. Notices go the other way, from the
 * channel's thread into the worker's events. Callbacks given to the channel and to the account
 * watch alive_ through a weak pointer, so that they do nothing once the destructor has begun.
 * jobs_ and stopping_ are shared between the threads under lock_.
 */
#include "online/online_service.hpp"

#include <cstdio>

#include "core/online_account.hpp"
#include "core/picture_files.hpp"
#include "core/states.hpp"
#include "core/worker_events.hpp"
#include "core/worker_operations.hpp"
#include "data/error_record.hpp"
#include "online/picture_http.hpp"
#include "online/sync_answers.hpp"

namespace vorn::host::online {
namespace {

using nlohmann::json;
// With two threads, one slow picture transfer still leaves a thread for the other calls. Jobs
// start in the order they were queued but may finish in another.
constexpr int kThreads = 2;

// The argument at `index` of a positional list, or `key` of an object; null when absent.
json argument(const json& args, std::size_t index, const char* key) {
  // A list that is too short is no error: for transport.pull, [120] reads as since 120 with a null
  // limit.
  if (args.is_array()) return index < args.size() ? args[index] : json();
  if (args.is_object()) return args.value(key, json());
  return json();
}

[[noreturn]] void badArgs(const std::string& path) {
  (void)path;
  throw ApiError("ipc.bad_args");
}

// One entry that is not text refuses the whole call before any picture is touched. An empty list
// passes.
std::vector<std::string> namesArgument(const json& args, const std::string& path) {
  const json names = argument(args, 0, "names");
  if (!names.is_array()) badArgs(path);
  std::vector<std::string> out;
  for (const json& n : names) {
    if (!n.is_string()) badArgs(path);
    out.push_back(n.get<std::string>());
  }
  return out;
}

std::string wholeNumber(const json& value, const std::string& path) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0) badArgs(path);
  return std::to_string(value.get<std::int64_t>());
}

json linkJson(const AccountLink& link) {
  return json{{"approved", link.approved},
              {"shopId", link.shopId.empty() ? json() : json(link.shopId)},
              {"staff", link.staff},
              {"memberId", link.memberId.empty() ? json() : json(link.memberId)}};
}

}  // namespace

OnlineService::OnlineService(ManagedStates& states, Options options)
    : account_(states.manage<OnlineAccount>()),
      events_(states.manage<WorkerEvents>()),
      worker_(states.manage<WorkerOperations>()) {
  // The callbacks below keep plain pointers to the managed states, so those states must outlive
  // this service and its threads.
  const PictureFiles* files = &states.manage<PictureFiles>();
  OnlineAccount* account = &account_;
  PictureShare::Deps deps;
  deps.post = [account](const std::string& path, const json& body) {
    return account->call("POST", path, &body);
  };
  deps.read = [files](const std::vector<std::string>& names) { return files->read(names); };
  deps.write = [files](const std::string& name, const std::string& bytes) {
    files->write(name, bytes);
  };
  deps.postForm = options.postForm ? options.postForm : &postPictureForm;
  deps.fetch = options.fetch ? options.fetch : &fetchPicture;
  deps.bases = pictureBases();
  pictures_ = std::make_unique<PictureShare>(
      std::move(deps), SentRegister(options.appFolder / "pictures-sent.json"));

  WorkerEvents* events = &events_;
  LiveChannel::Deps live;
  live.accessToken = [account] { return account->accessToken(); };
  live.origin = [account] { return account->origin(); };
  // (The channel's last words at the end of the process find the events gone: not sent.)
  live.notice = [events, alive = std::weak_ptr<int>(alive_)](const json& notice) {
    if (!alive.expired()) events->post("live", notice);
  };
  live.openChanged = [events, alive = std::weak_ptr<int>(alive_)](bool open) {
    if (!alive.expired()) events->post("liveState", open);
  };
  live.timings = options.timings;
  live_ = std::make_unique<LiveChannel>(std::move(live));

  // The destructor joins these threads, so a job may use `this` without asking alive_.
  for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { loop(); });

  // A session that ends or leaves the shop closes the channel at once; the worker hears of
  // the link and decides about the rest.
  // (The watcher outlives the service: it asks whether the service is still there.)
  account_.watch([this, alive = std::weak_ptr<int>(alive_)](const AccountLink& link) {
    if (alive.expired()) return;
    // Called here and not in a job, so that the channel closes even while both threads are busy. A
    // later approval does not open it again by itself; that takes another start().
    if (!link.approved) live_->stop();
    sendLink();
  });
}

OnlineService::~OnlineService() {
  // This comes first: the channel's closing below may still report a changed state, and the
  // callbacks must find alive_ expired by then.
  alive_.reset();
  live_.reset();
  {
    std::lock_guard g(lock_);
    // Set under the lock, because a thread between its test and its wait would otherwise miss the
    // notify_all, sleep on, and leave join() hanging.
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  // A job that is already running is waited for, its network call included; those still queued
  // were dropped above.
  for (auto& t : threads_) t.join();
}

void OnlineService::run(std::function<void()> job) {
  {
    std::lock_guard g(lock_);
    // From here on no thread would take the job, so it is dropped without an error to the caller.
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void OnlineService::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(lock_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested before the queue, so that a stop does not first work through the waiting jobs.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so that a long request blocks neither run() nor the other thread. An
    // exception leaving the job would end the process, so a job has to catch its own.
    job();
  }
}

void OnlineService::sendLink() {
  // The link is read when the job runs, not when it is queued, so a job that had to wait sends the
  // state of that moment.
  run([this] {
    try {
      (void)worker_.ask(true, "syncAccount", linkJson(account_.link()));
    } catch (const std::exception& e) {
      // No worker yet (a main page's start sends it again), or one without sync.
      std::fprintf(stderr, "online: the account link did not reach the worker: %s\n", e.what());
    }
  });
}

std::vector<data::HostCalls::Serving> OnlineService::serve(data::HostCalls& calls) {
  // Runs `work` on the service's threads as the approved account; its answer or failure
  // settles the call.
  auto asAccount = [this](data::HostReply reply, std::function<json()> work) {
    run([this, reply, work = std::move(work)] {
      try {
        // Tested inside the job, so a call whose session ended while it waited in the queue is
        // refused as well.
        if (!account_.link().approved) throw ApiError("unauthorized");
        reply.resolve(work());
      } catch (const ApiError& e) {
        // The code also serves as the message: bad arguments arrive as code and message
        // "ipc.bad_args".
        reply.reject(json{{"code", e.code()}, {"message", e.code()}});
      } catch (...) {
        reply.reject(std::current_exception());
      }
    });
  };
  OnlineAccount* account = &account_;
  std::vector<data::HostCalls::Serving> served;
  auto serveAccount = [&](const std::string& path, std::function<json(const json& args)> work) {
    // asAccount and work are locals of serve() and the handler is called after it has returned, so
    // both are captured by value. The arguments move on into the job for the same reason.
    served.push_back(calls.serve(path, [asAccount, work](json args, data::HostReply reply) {
      asAccount(reply, [work, args = std::move(args)] { return work(args); });
    }));
  };

  serveAccount("transport.register", [account](const json&) {
    const json body = json::object();
    return registerAnswer(account->call("POST", "/sync/register", &body));
  });
  serveAccount("transport.push", [account](const json& args) {
    const json changes = argument(args, 0, "changes");
    if (!changes.is_array()) badArgs("transport.push");
    const json body{{"changes", changes}};
    return pushAnswer(account->call("POST", "/sync/push", &body));
  });
  serveAccount("transport.pull", [account](const json& args) {
    // [120, 50] becomes "/sync/pull?since=120&limit=50". Without a limit that part is left out,
    // and without since the call is refused, as null is no whole number.
    std::string path =
        "/sync/pull?since=" + wholeNumber(argument(args, 0, "since"), "transport.pull");
    if (const json limit = argument(args, 1, "limit"); !limit.is_null())
      path += "&limit=" + wholeNumber(limit, "transport.pull");
    return pullAnswer(account->call("GET", path, nullptr));
  });
  serveAccount("counts", [account](const json&) {
    return countsAnswer(account->call("GET", "/sync/counts", nullptr));
  });
  serveAccount("team", [account](const json&) {
    return teamAnswer(account->call("GET", "/team", nullptr));
  });
  PictureShare* pictures = pictures_.get();
  serveAccount("pictures.upload", [pictures](const json& args) {
    return pictures->upload(namesArgument(args, "pictures.upload"));
  });
  serveAccount("pictures.download", [pictures](const json& args) {
    return pictures->download(namesArgument(args, "pictures.download"));
  });

  // The live.* handlers keep this pointer after serve() returns, so none of them may run once the
  // destructor has reset live_.
  LiveChannel* live = live_.get();
  served.push_back(calls.serve("live.start", [account, live](json, data::HostReply reply) {
    // Signed out there is nothing to listen to: the channel stays closed.
    if (account->link().approved) live->start();
    reply.resolve(nullptr);
  }));
  served.push_back(calls.serve("live.stop", [live](json, data::HostReply reply) {
    live->stop();
    reply.resolve(nullptr);
  }));
  served.push_back(calls.serve("live.head", [live](json, data::HostReply reply) {
    live->head();
    reply.resolve(nullptr);
  }));
  return served;
}

}  // namespace vorn::host::online
