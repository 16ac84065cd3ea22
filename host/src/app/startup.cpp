#include "app/startup.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/close_range.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/all_features.hpp"
#include "app/window_rules.hpp"
#include "backup/drives/drive_watcher.hpp"
#include "backup/drives/install.hpp"
#include "backup/scheduler_service.hpp"
#include "areas/all_areas.hpp"
#include "core/app_folder.hpp"
#include "core/bridge.hpp"
#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "core/process_restart.hpp"
#include "core/server.hpp"
#include "core/tokens.hpp"
#include "core/staff_rules.hpp"
#include "core/worker_events.hpp"
#include "core/worker_operations.hpp"
#include "data/prepared_new_shop.hpp"
#include "data/worker.hpp"
#include "platform/desktop.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/page_output.hpp"
#include "platform/window_layer.hpp"

namespace vorn::host {
namespace {

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Builds the configuration on a thread of its own with an 8 MiB stack.
AppConfig buildConfigOnBigStack() {
  struct Job {
    AppConfig config;
    bool failed = false;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        try {
          j->config = buildConfig();
        } catch (...) {
          j->failed = true;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "the generated configuration panicked during creation\n");
    std::_Exit(101);
  }
  return std::move(job.config);
}

// The HTTP client keeps sign-in cookies here: only this user may read them.
void prepareCookieStore(const std::filesystem::path& folder) {
  auto path = folder / ".cookies";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

#ifdef VORN_TEST_SEAMS
// Test builds run a script of the test's own in the main window, after its start script: a
// windowed test reads there what the page is doing (the customer window has its own).
std::string mainTestScript() {
  const char* file = std::getenv("VORN_TEST_MAIN_SCRIPT");
  if (!file || !*file) return {};
  std::ifstream in(file, std::ios::binary);
  return "\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

std::string initScript(const std::string& key, const std::string& label) {
  nlohmann::json v{{"key", key}, {"label", label}};
  return "Object.defineProperty(window, '__VORN__', {value: Object.freeze(" + v.dump() +
         "), writable: false, configurable: false});";
}

// The data worker as the main page's socket reaches it. The worker is made after the
// server, whose sockets it sends to.
class WorkerBridge : public WorkerLink {
 public:
  void attach(data::Worker* worker) { worker_ = worker; }
  void post(nlohmann::json message) override {
    if (auto* w = worker_.load()) w->post(std::move(message));
  }
  std::vector<nlohmann::json> replay() override {
    if (auto* w = worker_.load()) w->replay();  // the worker sends the manifest and the phase again
    return {};
  }

 private:
  std::atomic<data::Worker*> worker_{nullptr};
};

std::unique_ptr<data::Worker> startWorker(
    const std::filesystem::path& folder, LoopbackServer& server,
    std::shared_ptr<const data::AppLockGate> appLock = nullptr) {
  // A failure shows as the worker's own storage error when it opens the file.
  (void)makePrivateFolder(folder / "db");
  data::WorkerOptions options;
  options.databasePath = folder / "db" / "vorn.db";
  options.areas = areas::allAreas();
  options.sink = [&server](const nlohmann::json& message) { server.toWorkerPages(message); };
  options.sinkTogether = [&server](std::vector<nlohmann::json> messages) {
    server.toWorkerPages(messages);
  };
  options.appLock = std::move(appLock);
  // A first start writes the new shop made when the program was built.
  options.newShopImage = data::preparedNewShop();
  return std::make_unique<data::Worker>(std::move(options));
}

// Every connection of the loopback server and every file of the data store takes a
// descriptor; the soft limit (often 1,024) is raised to what the system allows.
void raiseOpenFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

// A desktop session that ends waits a few seconds for its programs, then kills them.
constexpr auto kClosingTime = std::chrono::seconds(5);
// The last safety copy is waited for while it moves: it may stand still for this long, and
// longer by the time its rest takes at the slowest rate a disk writes it.
constexpr auto kCopyStandstill = std::chrono::seconds(5);
constexpr std::uint64_t kSlowestCopyBytesPerSecond = 16u << 20;

std::chrono::milliseconds allowedStandstill(const data::LastCopyProgress& progress) {
  std::uint64_t left = progress.total > progress.done ? progress.total - progress.done : 0;
  // Three units a byte: read, hashed, written.
  return kCopyStandstill + std::chrono::milliseconds(left / 3 * 1000 / kSlowestCopyBytesPerSecond);
}

// Once the main page is gone (closed, crashed, or the process was asked to end): the last
// safety copy started beside the queue, the queue drained, the log checkpointed, the
// database closed and marked clean, then the copy finished. The close never waits for the
// copy, so a shop of any size is closed cleanly within kClosingTime; when even that takes
// longer the host says which step it was in and ends without waiting (every answered
// command is already in the database's write-ahead log). The copy is waited for while it
// moves; one cut short is never taken for a whole one (the mirror store writes a copy
// whole or not at all).
void closeData(data::Worker* worker) {
  if (!worker) return;
  struct Closing {
    std::mutex lock;
    std::condition_variable done;
    bool closed = false;
    const char* step = "starting the last safety copy";
  };
  auto closing = std::make_shared<Closing>();
  // Joined once it has closed: a thread still ending when the process exits races the exit.
  std::thread closer([worker, closing] {
    if (!worker->startLastCopy())
      std::cerr << "no last safety copy is taken (no database open, or its full check has not passed)"
                << std::endl;
    {
      std::lock_guard g(closing->lock);
      closing->step = "finishing the queued operations and closing the database";
    }
    worker->closeDatabase();
    std::lock_guard g(closing->lock);
    closing->closed = true;
    closing->done.notify_all();
  });
  {
    std::unique_lock g(closing->lock);
    if (!closing->done.wait_for(g, kClosingTime, [&] { return closing->closed; })) {
      std::cerr << "VORN POS stopped after " << kClosingTime.count() << " s while "
                << closing->step
                << "; every answered change is kept in the database's log and is applied at "
                   "the next start."
                << std::endl;
      std::_Exit(0);
    }
  }
  closer.join();
  auto moved = std::chrono::steady_clock::now();
  auto shown = moved;
  data::LastCopyProgress last = worker->lastCopy();
  while (!last.settled) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    data::LastCopyProgress now = worker->lastCopy();
    auto at = std::chrono::steady_clock::now();
    if (now.done != last.done || now.total != last.total) moved = at;
    if (!now.settled && now.total > 0 && at - shown >= std::chrono::seconds(1)) {
      shown = at;
      std::cerr << "taking the last safety copy: " << now.done * 100 / now.total << "%" << std::endl;
    }
    if (!now.settled && at - moved > allowedStandstill(now)) {
      std::cerr << "VORN POS stopped without finishing the last safety copy; the data was "
                   "closed cleanly and the earlier safety copies are kept."
                << std::endl;
      std::_Exit(0);
    }
    last = now;
  }
  if (!last.ok) std::cerr << "the last safety copy could not be taken" << std::endl;
  worker->shutdown();
}

int runHeadless(const HostSetup& setup, LoopbackServer& server, Tokens& tokens,
                data::Worker* worker, ProcessRestart& restart) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A restart closes the host as Ctrl+C does: the signal wakes the wait below.
  restart.connect([main = pthread_self()] { pthread_kill(main, SIGTERM); });
  std::string code = tokens.issueCode("main");
  std::cout << server.origin() << "/index.html#code=" << code << std::endl;
  std::cerr << "VORN POS is running without windows. Open the address above in a browser; "
               "press Ctrl+C to stop."
            << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  restart.disconnect();
  setup.stopping();
  closeData(worker);
  server.stop();
  return 0;
}

// After an update the host has closed as for a closed main window; the installed program (the
// new release, renamed over the file this process started from) is run with the same
// arguments in this process's place. Never /proc/self/exe: it names the replaced file.
int runInstalledProgram(const ProcessRestart& restart, char** argv) {
  // Nothing this process opened (the instance lock among them) passes to the new program.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(restart.installedProgram().c_str(), argv);
  std::cerr << "VORN POS could not start again after the update: " << std::strerror(errno)
            << "; start it again by hand." << std::endl;
  return 1;
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  bool headless = false;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--headless") headless = true;

  raiseOpenFileLimit();
  // Past a file-size limit (ulimit -f) a write fails with EFBIG and the sale is refused with
  // the storage error, as on a full disk; the signal's default would kill the host instead.
  std::signal(SIGXFSZ, SIG_IGN);
  auto folder = ensureAppLocalDataDir();
  if (!folder) fatal("error while running VORN POS: The app data folder is not available.");
  if (auto refused = secureAppFolder(*folder)) fatal("error while running VORN POS: " + *refused);

  std::unique_ptr<platform::SingleInstance> instance;
  try {
    instance = platform::SingleInstance::acquire(*folder, args);
  } catch (const std::exception& e) {
    fatal(std::string("error while running VORN POS: ") + e.what());
  }
  if (!instance) {
    std::cerr << "VORN POS is already running; its window was brought to the front." << std::endl;
    return 0;
  }

  // A start with windows loads the window layer (GTK, WebKitGTK and the libraries they
  // bring, the larger part of what a start loads) on a thread of its own, while this thread
  // assembles the host and starts the server and the worker; it waits for it only before the
  // first window.
  std::thread windowLoader;
  if (!headless) windowLoader = std::thread([] { platform::windowLayer(); });

  AppConfig config = buildConfigOnBigStack();
  HostSetup setup(config, *folder);
  installAllFeatures(setup);
  if (!setup.faults().empty()) {
    std::string text = "error while running VORN POS: the host's features do not fit together:";
    for (const std::string& fault : setup.faults()) text += "\n  " + fault;
    fatal(text);
  }

  prepareCookieStore(*folder);
  Tokens tokens;
  const std::string mainKey = tokens.issue("main");

  std::unique_ptr<LoopbackServer> server;
  HostContext hostContext;
  hostContext.states = &setup.states();
  hostContext.config = &config;
  hostContext.spawnTask = [&server](std::function<void()> job) {
    server->spawnTask(std::move(job));
  };
  hostContext.spawnBlocking = [&server](std::function<void()> job) {
    server->spawnBlocking(std::move(job));
  };
  Bridge bridge(setup.commands(), hostContext);

  ServerDeps deps;
  deps.config = &config;
  deps.tokens = &tokens;
  deps.bridge = &bridge;
  WorkerBridge workerBridge;
  deps.worker = &workerBridge;
  deps.routes = setup.routes();
  deps.spoolFolder = *folder;
  server = std::make_unique<LoopbackServer>(std::move(deps));
  try {
    server->start();
  } catch (const std::exception& e) {
    fatal(std::string("error while running VORN POS: ") + e.what());
  }
  std::unique_ptr<data::Worker> worker;
  try {
    worker = startWorker(*folder, *server, setup.workerGate());
  } catch (const std::exception& e) {
    fatal(std::string("error while running VORN POS: ") + e.what());
  }
  workerBridge.attach(worker.get());
  // The features' own requests to the worker (a backup's export and check) go in process.
  auto& workerOperations = setup.states().state<WorkerOperations>();
  workerOperations.connect([w = worker.get()](bool command, std::string name, nlohmann::json args,
                                              std::function<void(const nlohmann::json&)> answered) {
    w->ask(command, std::move(name), std::move(args), std::move(answered));
  });
  // The features' events for the worker (the live channel's) go in process too.
  auto& workerEvents = setup.states().manage<WorkerEvents>();
  workerEvents.connect([w = worker.get()](nlohmann::json message) { w->post(std::move(message)); });
  // The bridge asks the worker's staff rules before a command its row keeps from some staff.
  auto& staffRules = setup.states().state<StaffRules>();
  staffRules.connect([w = worker.get()](std::string need, std::function<void(bool)> answered) {
    w->staffAllows(std::move(need), std::move(answered));
  });
  // The worker reaches the features' stores in process; served while it lives.
  auto hostPaths = setup.serveWorker(worker->hostCalls(), hostContext);
  // The drive watcher tells the pages through the server, and stops before it.
  auto driveWatcher = backup::drives::startDriveWatcher(setup.states(), *server);
  // The backup services tell the pages through the server, and stop before it.
  auto backupEvents = backup::startBackupEvents(setup.states(), *server);

  const platform::WindowLayer* windows = nullptr;
  if (windowLoader.joinable()) {
    windowLoader.join();
    std::string why;
    windows = platform::windowLayer(&why);
    if (!windows) fatal("error while running VORN POS: the windows cannot be shown: " + why);
  }
  std::unique_ptr<platform::Desktop> desktop;
  if (windows)
    desktop = windows->createDesktop(*folder / ".window-state.json", windowStateFilter, {});
  // Without windows the dialogs and the link opener load the window layer only if used.
  DesktopServices services{
      desktop.get(),
      windows ? windows->makeFileDialogs(desktop.get()) : platform::fileDialogsWithoutWindows(),
      server.get(), desktop ? windows->makePageOutput(*desktop) : nullptr,
      windows ? windows->systemLinkOpener(desktop.get()) : platform::linkOpenerWithoutWindows(),
      &tokens, initScript};
  auto& restart = setup.states().state<ProcessRestart>();
  if (!desktop) {
    setup.desktopReady(services);
    instance->listen([](std::vector<std::string>, std::string) {});
    int code = runHeadless(setup, *server, tokens, worker.get(), restart);
    workerBridge.attach(nullptr);
    workerOperations.disconnect();
    workerEvents.disconnect();
    staffRules.disconnect();
    worker.reset();
    if (restart.asked()) {
      instance.reset();
      return runInstalledProgram(restart, argv);
    }
    return code;
  }

  platform::Desktop* d = desktop.get();
  instance->listen(
      [d](std::vector<std::string>, std::string) { d->post([d] { d->focus("main"); }); });

  for (const UriScheme& scheme : setup.schemes())
    d->registerScheme(
        scheme.name, [serve = scheme.serve](const std::string& label, const std::string& path) {
          PageReply r = serve(label, path);
          return platform::SchemeResponse{r.status, std::move(r.headers), std::move(r.body)};
        });
  d->onWindowEvent([&tokens](const std::string& label, platform::WindowEvent event) {
    if (event == platform::WindowEvent::Destroyed) tokens.revoke(label);
  });
  setup.desktopReady(services);
  // A restart after an update closes the main window as the page's own close does; the host
  // then closes as for any closed main window.
  restart.connect([d] { d->post([d] { d->destroy("main"); }); });

  platform::WindowOptions main;
  main.label = config.mainWindow.label;
  main.ownerCloses = true;
  main.onPageLoad = [&setup](platform::PageLoad load) {
    if (load == platform::PageLoad::Started) setup.mainPageStarted();
  };
  main.url = server->origin() + "/" + config.mainWindow.page;
  main.title = config.mainWindow.title;
  main.width = config.mainWindow.width;
  main.height = config.mainWindow.height;
  main.minWidth = config.mainWindow.minWidth;
  main.minHeight = config.mainWindow.minHeight;
  main.initScript = initScript(mainKey, "main");
#ifdef VORN_TEST_SEAMS
  main.initScript += mainTestScript();
#endif
  main.allowedOrigin = server->origin();
  d->open(std::move(main));

  // Setup step: a start with "--minimized" minimises the main window.
  if (hasMinimizedFlag(args)) d->minimize("main");

  d->run();
  restart.disconnect();
  setup.stopping();
  closeData(worker.get());
  server->stop();
  workerBridge.attach(nullptr);
  workerOperations.disconnect();
  workerEvents.disconnect();
  staffRules.disconnect();
  worker.reset();
  if (restart.asked()) {
    desktop.reset();
    instance.reset();
    return runInstalledProgram(restart, argv);
  }
  return 0;
}

}  // namespace vorn::host
