// The host's updater end to end, on the real binary without windows: a stand-in update
// endpoint (HTTPS from a throw-away CA, a release signed with minisign under a key pair made
// here), the program a copy in a temporary folder. The release is a small executable that
// records its arguments and starts the real program, so no second build is needed: after
// check, download, install and restart, the same process runs the new program with the same
// arguments, which prints a new address and serves the same shop.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, closeSync, copyFileSync, openSync, readSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, invoke, leakCheckerCrashedAlone } from "./host.mjs";
import { makeKeys, run, startProgram, startStandIn } from "./updater_stand_in.mjs";

function head(path) {
  const fd = openSync(path, "r");
  const bytes = Buffer.alloc(9);
  readSync(fd, bytes, 0, 9, 0);
  closeSync(fd);
  return bytes.toString("latin1");
}

async function session(url) {
  const origin = new URL(url).origin;
  const code = new URL(url).hash.replace(/^#code=/, "");
  const res = await fetch(`${origin}/host/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code }),
  });
  assert.equal(res.status, 200);
  return { host: { origin }, key: (await res.json()).key };
}

test("a signed release is installed over the program and the host restarts into it with the same arguments", async () => {
  const dir = mkdtempSync(join(tmpdir(), "vorn-update-"));
  const bin = join(dir, "bin");
  const home = join(dir, "home");
  mkdirSync(bin);
  mkdirSync(home);
  const pubkey = makeKeys(dir);
  // The running program is a copy; the release starts the real program after noting its arguments.
  const program = join(bin, "vorn-pos");
  copyFileSync(BIN, program);
  chmodSync(program, 0o755);
  const real = join(dir, "vorn-pos-real");
  copyFileSync(BIN, real);
  chmodSync(real, 0o755);
  const argsFile = join(dir, "restarted-with.txt");
  const release = `#!/bin/sh\nprintf '%s\\n' "$@" > '${argsFile}'\nexec '${real}' "$@"\n`;
  writeFileSync(join(dir, "release"), release);
  run(dir, "minisign", ["-S", "-s", "release.key", "-m", "release", "-x", "release.minisig", "-t", "timestamp:1765000000\tfile:vorn-pos\tversion:1.0.1"]);
  const signature = readFileSync(join(dir, "release.minisig")).toString("base64");
  const manifest = JSON.stringify({
    version: "1.0.1",
    minimumVersion: "0.1.0",
    notes: "Faster receipts.",
    platforms: { [process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64"]: { url: "@ORIGIN@/release", signature } },
  });
  const answers = {};
  const standIn = await startStandIn(dir, answers);
  answers["/desktop/latest.json"] = manifest.replace("@ORIGIN@", standIn.origin);
  answers["/release"] = release;

  const running = startProgram(program, home, {
    VORN_UPDATE_ENDPOINT: `${standIn.origin}/desktop/latest.json`,
    VORN_UPDATE_PUBKEY: pubkey,
    VORN_UPDATE_CA_FILE: join(dir, "ca.pem"),
  });
  let failed = false;
  try {
    const first = await session(await running.line(0));
    const found = await invoke(first.host, first.key, "plugin:updater|check", { timeout: 30000 });
    assert.equal(found.status, 200, JSON.stringify(found.body));
    assert.equal(found.body.version, "1.0.1");
    assert.equal(found.body.rawJson.minimumVersion, "0.1.0");
    const rid = found.body.rid;
    // Something of this PC's to find again after the restart.
    const kept = await fetch(`${first.host.origin}/host/storage`, {
      method: "POST",
      headers: { Authorization: `Bearer ${first.key}`, "Content-Type": "application/json" },
      body: JSON.stringify({ set: { "vorn-pos:till-view": "grid" } }),
    });
    assert.equal(kept.status, 200);
    assert.deepEqual(await invoke(first.host, first.key, "plugin:updater|download", { rid }), { status: 200, body: null });
    assert.notEqual(head(program), "#!/bin/sh", "nothing is installed before the install");
    assert.deepEqual(await invoke(first.host, first.key, "plugin:updater|install", { rid }), { status: 200, body: null });
    assert.equal(readFileSync(program, "utf8"), release);
    assert.deepEqual(standIn.requested, ["/desktop/latest.json", "/release"]);

    assert.deepEqual(await invoke(first.host, first.key, "plugin:process|restart"), { status: 200, body: null });
    // The same process, now the new program: it noted its arguments and printed a new address.
    const second = await session(await running.line(1, 60000));
    assert.equal(readFileSync(argsFile, "utf8"), "--headless\n");
    assert.notEqual(second.host.origin, first.host.origin);
    const version = await invoke(second.host, second.key, "plugin:app|version");
    assert.deepEqual(version, { status: 200, body: "0.1.12" });
    const storage = await fetch(`${second.host.origin}/host/storage`, { headers: { Authorization: `Bearer ${second.key}` } });
    assert.equal((await storage.json())["vorn-pos:till-view"], "grid");
  } catch (e) {
    failed = true;
    throw e;
  } finally {
    let code = running.child.exitCode;
    if (code === null) {
      const exited = new Promise((r) => running.child.once("exit", (c) => r(c)));
      running.child.kill("SIGTERM");
      code = await exited;
    }
    standIn.server.close();
    rmSync(dir, { recursive: true, force: true });
    if (!failed && code !== 0 && !leakCheckerCrashedAlone(code, running.stderr()))
      assert.fail(`program exited with ${code}; stderr:\n${running.stderr()}`);
  }
});
