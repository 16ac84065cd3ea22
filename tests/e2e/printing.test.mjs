// Printing through the real binary without windows: receipts reach a loopback receipt
// printer through a cupsd of the test's own, and the page commands, which need a print view,
// answer "print.failed" since there are no windows to make one in.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, exchangeCode, invoke } from "./host.mjs";

let cupsd, folder, socket, recorder, port;
const documents = [];

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "vorn-cups-"));
  chmodSync(folder, 0o755); // the backends run as the spooler's own user
  for (const sub of ["spool", "cache", "state", "tmp", "log", "ppd"]) {
    mkdirSync(join(folder, sub));
    chmodSync(join(folder, sub), 0o755);
  }
  socket = join(folder, "cups.sock");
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
  cupsd = spawn("/usr/sbin/cupsd", ["-f", "-c", join(folder, "cupsd.conf"), "-s", join(folder, "cups-files.conf")], {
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
  // The network receipt printer: every connection is one document.
  recorder = createServer((c) => {
    const parts = [];
    c.on("data", (d) => parts.push(d));
    c.on("end", () => {
      documents.push(Buffer.concat(parts));
      c.end();
    });
  });
  await new Promise((r) => recorder.listen(0, "127.0.0.1", r));
  port = recorder.address().port;
  const added = spawnSync("/usr/sbin/lpadmin", ["-p", "Counter", "-E", "-v", `socket://127.0.0.1:${port}`], {
    env: { ...process.env, CUPS_SERVER: socket },
    encoding: "utf8",
  });
  assert.equal(added.status, 0, added.stderr);
  process.env.CUPS_SERVER = socket;
});

after(async () => {
  if (cupsd && cupsd.exitCode === null) {
    const ended = new Promise((r) => cupsd.once("exit", r));
    cupsd.kill();
    await ended;
  }
  recorder?.close();
  delete process.env.CUPS_SERVER;
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function raw(host, key, command, body, headers = {}) {
  const res = await fetch(`${host.origin}/ipc/${command}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/octet-stream", ...headers },
    body,
  });
  return { status: res.status, body: await res.text() };
}

async function until(check, ms = 30000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("a receipt reaches the printer byte for byte; the page commands need windows", async () => {
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const printers = await invoke(host, body.key, "list_printers");
    assert.equal(printers.status, 200);
    assert.deepEqual(printers.body, [{ name: "Counter", isDefault: false }]);

    const receipt = new Uint8Array(200_000).map((_, i) => (i * 31) & 0xff);
    const printed = await raw(host, body.key, "print_raw_printer", receipt, { "x-printer": "Counter" });
    assert.equal(printed.status, 200, printed.body);
    await until(() => documents.length === 1);
    assert.deepEqual(new Uint8Array(documents[0]), receipt);

    // The command answers its own limit, not the bridge's.
    const tooBig = await raw(host, body.key, "print_raw_printer", new Uint8Array(8_388_609), { "x-printer": "Counter" });
    assert.deepEqual(tooBig, { status: 400, body: "print.too_big" });
    const named = await invoke(host, body.key, "print_raw_printer", { printer: "Counter" });
    assert.deepEqual(named, { status: 400, body: "ipc.not_raw" });

    const page = new TextEncoder().encode("<p>bill</p>");
    assert.deepEqual(await raw(host, body.key, "print_to_pdf", page, { "x-paper": "A4" }), {
      status: 400,
      body: "print.failed",
    });
    assert.deepEqual(await raw(host, body.key, "capture_png", page, { "x-width-pt": "595" }), {
      status: 400,
      body: "print.failed",
    });
    assert.deepEqual(
      await raw(host, body.key, "print_html", page, { "x-printer": "Counter", "x-copies": "1", "x-paper": "A4" }),
      { status: 400, body: "print.failed" },
    );
    assert.equal(documents.length, 1);
  } finally {
    await host.stop();
  }
});
