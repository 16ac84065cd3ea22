// The app folder on disk: private modes, no symbolic link followed, no other user's folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, chownSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, startRefused, invoke, openWorker } from "./host.mjs";

// Every folder and file below `root` with its mode, sockets left out.
function modes(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const st = lstatSync(path);
      if (st.isSocket()) continue;
      out.push({ path: path.slice(root.length) || "/", dir: st.isDirectory(), mode: st.mode & 0o7777, link: st.isSymbolicLink() });
      if (st.isDirectory()) walk(path);
    }
  };
  out.push({ path: "/", dir: true, mode: lstatSync(root).mode & 0o7777, link: false });
  walk(root);
  return out;
}

test("the app folder, every folder in it and every file are private to the user", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-modes-"));
  try {
    // What an earlier build left readable by others is made private at the next start.
    chmodSync(home, 0o755);
    mkdirSync(join(home, "db"), { mode: 0o755 });
    writeFileSync(join(home, "local-storage.json"), "{}", { mode: 0o644 });
    const host = await startHost({ home });
    const worker = await openWorker(host);
    worker.send({ kind: "start" });
    await worker.phase("open");
    assert.equal((await worker.call("command", "paymentMethodCreate", { name: "Modes", kind: "other" })).ok, true);
    assert.equal((await worker.call("command", "mirrorNow", { force: true })).ok, true);
    assert.equal((await invoke(host, worker.key, "secure_set", { key: "modes", value: "x" })).status, 200);
    worker.close();
    await host.stop({ keepFolder: true });
    const seen = modes(home);
    for (const must of ["/db", "/db/vorn.db", "/mirror", "/mirror/index.json", "/secure", "/local-storage.json"]) {
      assert.ok(seen.some((e) => e.path === must), `${must} is missing; saw ${seen.map((e) => e.path)}`);
    }
    const wrong = seen.filter((e) => e.link || e.mode !== (e.dir ? 0o700 : 0o600));
    assert.deepEqual(wrong, []);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("a symbolic link planted in the app folder is refused at start, never followed", async () => {
  for (const name of ["db", "mirror", "secure", ".instance.lock"]) {
    const home = mkdtempSync(join(tmpdir(), "vorn-link-"));
    const elsewhere = mkdtempSync(join(tmpdir(), "vorn-elsewhere-"));
    try {
      const target = name === ".instance.lock" ? join(elsewhere, "lock") : elsewhere;
      if (name === ".instance.lock") writeFileSync(target, "", { mode: 0o644 });
      chmodSync(elsewhere, 0o755);
      symlinkSync(target, join(home, name));
      const started = await startRefused({ home });
      assert.notEqual(started.code, 0, `${name}: ${started.stderr}`);
      assert.equal(started.stdout, "", `${name}: the host started`);
      assert.match(started.stderr, new RegExp(`${name.replace(".", "\\.")} is a symbolic link`), name);
      // Nothing was written or changed through the link.
      assert.deepEqual(modes(elsewhere), name === ".instance.lock"
        ? [{ path: "/", dir: true, mode: 0o755, link: false }, { path: "/lock", dir: false, mode: 0o644, link: false }]
        : [{ path: "/", dir: true, mode: 0o755, link: false }], name);
    } finally {
      rmSync(home, { recursive: true, force: true });
      rmSync(elsewhere, { recursive: true, force: true });
    }
  }
});

test("an app folder that belongs to another user is refused", async (t) => {
  if (process.getuid() !== 0) {
    t.skip("only root can hand a folder to another user here");
    return;
  }
  const home = mkdtempSync(join(tmpdir(), "vorn-owner-"));
  try {
    chownSync(home, 4242, 4242);
    const started = await startRefused({ home });
    assert.notEqual(started.code, 0);
    assert.equal(started.stdout, "");
    assert.match(started.stderr, /belongs to another user/);
    assert.deepEqual(readdirSync(home), []);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
