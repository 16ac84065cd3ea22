// A CUPS server of a test's own, with its configuration folder and Unix socket, and a raw
// queue "Counter" whose device is a loopback "network receipt printer" that records every
// byte: each connection is one document. `startCups()` sets CUPS_SERVER for the hosts the
// test starts afterwards; `stop()` ends it all and removes the folder.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export async function startCups() {
  const folder = mkdtempSync(join(tmpdir(), "vorn-cups-"));
  chmodSync(folder, 0o755); // the backends run as the spooler's own user
  for (const sub of ["spool", "cache", "state", "tmp", "log", "ppd"]) {
    mkdirSync(join(folder, sub));
    chmodSync(join(folder, sub), 0o755);
  }
  const socket = join(folder, "cups.sock");
  writeFileSync(
    join(folder, "cupsd.conf"),
    `Listen ${socket}\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n` +
      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n",
  );
  writeFileSync(
    join(folder, "cups-files.conf"),
    [
      `ServerRoot ${folder}`,
      `RequestRoot ${folder}/spool`,
      `CacheDir ${folder}/cache`,
      `StateDir ${folder}/state`,
      `TempDir ${folder}/tmp`,
      `ErrorLog ${folder}/log/error_log`,
      `AccessLog ${folder}/log/access_log`,
      `PageLog ${folder}/log/page_log`,
      "ServerBin /usr/lib/cups",
      "DataDir /usr/share/cups",
    ].join("\n") + "\n",
  );
  const cupsd = spawn("/usr/sbin/cupsd", ["-f", "-c", join(folder, "cupsd.conf"), "-s", join(folder, "cups-files.conf")], {
    stdio: "ignore",
  });
  for (let i = 0; i < 200; i++) {
    const up = await new Promise((r) => {
      const s = connect(socket, () => (s.end(), r(true)));
      s.on("error", () => r(false));
    });
    if (up) break;
    await new Promise((r) => setTimeout(r, 25));
  }
  const documents = [];
  const recorder = createServer((c) => {
    const parts = [];
    c.on("data", (d) => parts.push(d));
    c.on("end", () => {
      documents.push(Buffer.concat(parts));
      c.end();
    });
  });
  await new Promise((r) => recorder.listen(0, "127.0.0.1", r));
  const port = recorder.address().port;
  process.env.CUPS_SERVER = socket;
  const lpadmin = (args) => {
    const run = spawnSync("/usr/sbin/lpadmin", args, { env: process.env, encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
  };
  const addQueue = () => lpadmin(["-p", "Counter", "-E", "-v", `socket://127.0.0.1:${port}`]);
  addQueue();
  return {
    socket,
    port,
    documents,
    addQueue,
    removeQueue: () => lpadmin(["-x", "Counter"]),
    async stop() {
      if (cupsd.exitCode === null) {
        const ended = new Promise((r) => cupsd.once("exit", r));
        cupsd.kill();
        await ended;
      }
      recorder.close();
      delete process.env.CUPS_SERVER;
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
