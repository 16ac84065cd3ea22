/*
 * Carries out the file commands in two steps: dialogs record what the user picked in ChosenPaths,
 * and later reads, writes and hand-offs ask that same state before touching a path. Dialog
 * commands return at once and answer from the dialog's callback; the file work itself goes through
 * runCaught with the host's spawnBlocking. Failures reach the page as short codes, either thrown
 * as CommandFailure or passed to fail().
 */
#include "output/files_commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/atomic_file.hpp"
#include "core/blocking_pool.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "output/commands.generated.hpp"
#include "output/file_dialog_host.hpp"

namespace vorn::host {
namespace {

std::string trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::shared_ptr<FileDialogs> dialogsOf(HostContext& host) { return host.states->state<FileDialogHost>().get(); }

// Turns a dialog's answer into the command's answer: none → null; a path that is not
// text → "file.bad_path"; otherwise `picked` decides.
void answerDialog(std::shared_ptr<Responder> r, std::optional<std::string> path,
                  const std::function<void(const std::string&)>& picked) {
  if (!path) return r->json(nullptr);
  if (!isValidUtf8(*path)) return r->fail("file.bad_path");
  // The callback runs inside the dialog's code, so an exception from picked becomes a failed
  // answer here instead of escaping into it.
  try {
    picked(*path);
  } catch (const std::exception& e) {
    r->fail(failureText(e));
  }
}

}  // namespace

std::vector<std::string> filterExtensions(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // For "pdf, ,csv" the parts are "pdf", a blank that is dropped, and "csv"; the last part sets
  // start to 10, past the size of 9, which ends the loop.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    auto part = trim(text.substr(start, comma - start));
    if (!part.empty()) out.push_back(std::move(part));
    start = comma + 1;
  }
  return out;
}

namespace output {

void fileChooseCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  DialogFilter filter;
  try {
    auto args = fileChooseArgs(call);
    filter.name = std::move(args.filter.name);
    filter.extensions = std::move(args.filter.extensions);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  auto dialogs = dialogsOf(host);
  if (!dialogs) return r->json(nullptr);
  // The callback may run after this function has returned, so it captures the state's address, not
  // host; the state must outlive the dialog.
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  dialogs->chooseFile(std::move(filter), [r, chosen](std::optional<std::string> path) {
    answerDialog(r, std::move(path), [&](const std::string& p) {
      // Remembered before the answer goes out, so a command sent in reply already finds the path
      // recorded.
      chosen->rememberFile(p);
      r->json(p);
    });
  });
}

void folderChooseCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  auto dialogs = dialogsOf(host);
  if (!dialogs) return r->json(nullptr);
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  dialogs->chooseFolder([r, chosen](std::optional<std::string> path) {
    answerDialog(r, std::move(path), [&](const std::string& p) {
      chosen->rememberFolder(p);
      r->json(p);
    });
  });
}

void fileSaveAsCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  FileSaveAsHeaders headers;
  try {
    headers = fileSaveAsHeaders(call);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  std::optional<DialogFilter> filter;
  if (auto exts = filterExtensions(headers.filterExt); !exts.empty())
    filter = DialogFilter{headers.filterName, std::move(exts)};
  auto dialogs = dialogsOf(host);
  if (!dialogs) return r->json(nullptr);
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  auto spawn = host.spawnBlocking;
  // The body can be large and the callbacks are copyable functions; sharing it means that copying
  // them copies a pointer, not the bytes.
  auto body = std::make_shared<std::string>(std::move(call.body));
  dialogs->saveFile(headers.name, std::move(filter), [r, chosen, spawn, body](std::optional<std::string> path) mutable {
    answerDialog(r, std::move(path), [&](const std::string& p) {
      // The pick has to be recorded before checkWrite, which consults the same state.
      chosen->rememberFile(p);
      if (auto bad = chosen->checkWrite(p)) return r->fail(*bad);
      auto slash = p.rfind('/');
      // "/data/x.pdf" splits into "/data" and "x.pdf"; for "/x.pdf" the slash is at 0, and the
      // plain substr would give an empty folder instead of the root.
      std::string folder = slash == 0 ? "/" : p.substr(0, slash);
      std::string fileName = p.substr(slash + 1);
      runCaught(spawn, r, [folder, fileName, body](Responder& out) {
        auto written = writeFileAtomic(folder, fileName, *body);
        if (!written.ok()) return out.fail(written.failure);
        out.json(written.path.string());
      });
    });
  });
}

void fileWriteInCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  runCaught(host.spawnBlocking, r, [call = std::move(call), chosen](Responder& out) {
    const auto [folder, name] = fileWriteInHeaders(call);
    const std::string& body = call.rawBody();
    // Checked before the name is joined to the folder, since the joined path is what the gate
    // judges.
    if (!validFileName(name)) throw CommandFailure("file.bad_name");
    std::string path = folder;
    // Both "/data" and "/data/" give "/data/x.pdf", without a doubled slash.
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    if (auto bad = chosen->checkWrite(path)) throw CommandFailure(*bad);
    auto written = writeFileAtomic(folder, name, body);
    if (!written.ok()) throw CommandFailure(written.failure);
    // Recorded only after a successful write, so a refused or failed one adds no path.
    chosen->rememberFile(path);
    out.json(path);
  });
}

void fileReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  runCaught(host.spawnBlocking, r, [call = std::move(call), chosen](Responder& out) {
    auto gate = chosen->checkRead(fileReadArgs(call).path);
    if (!gate.ok()) throw CommandFailure(gate.failure);
    std::string bytes;
    // Reading one byte past the limit tells a file of exactly 268435456 bytes, which is allowed,
    // from a larger one without loading the rest.
    if (readDescriptor(gate.file.fd(), bytes, kFileReadMaxBytes + 1)) throw CommandFailure("file.read_failed");
    if (bytes.size() > kFileReadMaxBytes) throw CommandFailure("file.too_large");
    out.bytes(std::move(bytes));
  });
}

namespace {

// The path of the file the gate opened, as the system names it now; the hand-off to
// another program then names exactly the file that was checked.
std::string openedPath(const GatedRead& gate) {
  char buffer[4096];
  std::string link = "/proc/self/fd/" + std::to_string(gate.file.fd());
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // readlink does not report truncation, so a completely filled buffer is treated as a failure
  // rather than used as a possibly shortened path.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) throw CommandFailure("file.open_failed");
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Shared by open and reveal. The lambda holds its own reference to the dialogs, which keeps them
// alive while the blocking call runs.
void handOff(std::string requested, std::shared_ptr<Responder> r, HostContext& host, bool reveal) {
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  auto dialogs = dialogsOf(host);
  runCaught(host.spawnBlocking, r, [requested = std::move(requested), chosen, dialogs, reveal](Responder& out) {
    auto gate = chosen->checkRead(requested);
    if (!gate.ok()) throw CommandFailure(gate.failure);
    // gate stays in scope until the hand-off returns, so the checked file remains open meanwhile.
    const std::string path = openedPath(gate);
    // Tested after the gate, so a refused path reports the gate's own failure even without a
    // desktop.
    if (!dialogs) throw CommandFailure("file.open_failed");
    bool ok = reveal ? dialogs->reveal(path) : dialogs->openWithDefault(path);
    if (!ok) throw CommandFailure("file.open_failed");
    out.json(nullptr);
  });
}

}  // namespace

void fileOpenCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string path;
  // Arguments are parsed outside runCaught here, so their failure has to be answered by hand.
  try {
    path = fileOpenArgs(call).path;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  handOff(std::move(path), std::move(r), host, false);
}

void fileRevealCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string path;
  try {
    path = fileRevealArgs(call).path;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  handOff(std::move(path), std::move(r), host, true);
}

}  // namespace output

}  // namespace vorn::host
