// A full disk under the shop: the failing write and the safety copy are answered with the
// storage text, the page is shown the storage error, and once space is freed its Retry
// opens the data again with every answered command in it. The app folder lives on a small
// tmpfs mounted for the test, which needs root.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, unlinkSync, writeSync, openSync, closeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, openWorker } from "./host.mjs";

const DISK_FULL = "The disk is full or the storage cannot be written. Free some space, then retry.";

// Fills the file system with one file until it refuses another byte.
function fill(path) {
  const fd = openSync(path, "w");
  try {
    for (const size of [1 << 20, 1 << 16, 1 << 12, 512, 1]) {
      const chunk = Buffer.alloc(size, 0x5a);
      for (;;) {
        try {
          writeSync(fd, chunk);
        } catch (e) {
          if (e.code !== "ENOSPC") throw e;
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
}

test("a full disk shows the storage error and Retry recovers once space is freed", async (t) => {
  if (process.getuid() !== 0) {
    t.skip("mounting a small tmpfs needs root");
    return;
  }
  const mount = mkdtempSync(join(tmpdir(), "vorn-full-"));
  execFileSync("mount", ["-t", "tmpfs", "-o", "size=24m,mode=0700", "tmpfs", mount]);
  try {
    const home = join(mount, "app");
    mkdirSync(home, { mode: 0o700 });
    const host = await startHost({ home });
    const worker = await openWorker(host);
    worker.send({ kind: "start" });
    await worker.phase("open");
    const answered = [];
    const save = async (text) => {
      const reply = await worker.call("command", "termSave", { id: null, text });
      if (reply.ok) answered.push(text);
      return reply;
    };
    assert.equal((await save("Before the disk filled")).ok, true);

    fill(join(mount, "filler"));

    // The safety copy cannot be stored: its answer is the storage text, not the system's.
    const copy = await worker.call("command", "mirrorNow", { force: true });
    assert.equal(copy.ok, false);
    assert.deepEqual(copy.error, { code: "QuotaExceededError", message: DISK_FULL });

    // Writes go on until the database itself can write no more.
    let refused;
    for (let n = 0; n < 5000 && !refused; n++) {
      const reply = await save(`Terms written while the disk fills, number ${n} `.padEnd(450, "x"));
      if (!reply.ok) refused = reply;
    }
    assert.ok(refused, "the database never ran out of space");
    assert.match(refused.error.code, /^SQLITE_(FULL|IOERR)/);
    assert.equal(refused.error.message, DISK_FULL);
    const lost = await worker.phase("storageError", { from: 1 });
    assert.equal(lost.text, DISK_FULL);

    // A command sent now waits for the data; it is answered after the Retry.
    const waiting = save("Sent while the disk was full");
    unlinkSync(join(mount, "filler"));
    const from = worker.states.length;
    worker.send({ kind: "start" }); // the data gate's Retry
    await worker.phase("open", { from });
    assert.deepEqual(worker.phases().slice(from), ["opening", "open"]);
    assert.equal((await waiting).ok, true);
    assert.equal((await save("After the Retry")).ok, true);

    const texts = new Set((await worker.call("query", "termList", {})).value.map((term) => term.text));
    assert.deepEqual(answered.filter((text) => !texts.has(text)), [], "answered, then lost");
    assert.ok(answered.length >= 3);
    worker.close();
    await host.stop({ keepFolder: true });
  } finally {
    execFileSync("umount", [mount]);
    rmSync(mount, { recursive: true, force: true });
  }
});
