// Removable drives through the real binary: a plain folder stands in for a plugged-in stick
// through the mount-table, sysfs, /dev/disk and udev roots of test builds (no udev runs here
// to name a real device). The drive is listed and chosen over the bridge, and the watcher
// tells the page over /events when the marked drive comes back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fakeDrive } from "./fakeDrive.mjs";
import { expectSoon, startHost, invoke, openWorker } from "./host.mjs";

// How often the host's drive watcher looks at the mounted drives.
const WATCHER_LOOK_MS = 3000;

function events(host, key) {
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/events`, ["vorn.v1", `key.${key}`]);
  const seen = [];
  let wake = () => {};
  ws.onmessage = (m) => {
    seen.push(JSON.parse(String(m.data)));
    wake();
  };
  const opened = new Promise((resolve) => (ws.onopen = resolve));
  return {
    ws,
    seen,
    async listen(event) {
      await opened;
      ws.send(JSON.stringify({ op: "listen", event }));
    },
    next(ms) {
      if (seen.length) return Promise.resolve(seen.shift());
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no event came")), ms);
        wake = () => {
          clearTimeout(timer);
          resolve(seen.shift());
        };
      });
    },
  };
}

test("a stick is listed, chosen and marked, and reported when it comes back", async () => {
  const pc = fakeDrive();
  const host = await startHost();
  try {
    // Backup drives are the owner's: the shop is open, without staff accounts.
    const worker = await openWorker(host);
    worker.send({ kind: "start" });
    await worker.phase("open");
    const body = { key: worker.key };
    const page = events(host, body.key);
    await page.listen("usb-arrived");

    const drives = await invoke(host, body.key, "usb_drives");
    assert.equal(drives.status, 200, String(drives.body));
    assert.deepEqual(
      drives.body.map((d) => [d.letter, d.serial, d.label, d.internal]),
      [[pc.stick, "1A2B3C4D", "BACKUPS", false]],
    );

    const chosen = await invoke(host, body.key, "usb_choose", { letter: pc.stick });
    assert.equal(chosen.status, 200, String(chosen.body));
    assert.match(chosen.body.markerId, /^[0-9a-f]{32}$/);
    assert.equal(chosen.body.serial, "1A2B3C4D");
    assert.equal(readFileSync(join(pc.stick, "VORN POS Backups", ".vorn-pos-drive"), "utf8"), chosen.body.markerId);

    const check = await invoke(host, body.key, "usb_check", { descriptor: chosen.body });
    assert.equal(check.body.letter, pc.stick);
    const read = await invoke(host, body.key, "usb_read", { descriptor: chosen.body, name: "notes.txt" });
    assert.deepEqual([read.status, read.body], [400, "file.bad_type"]);

    // Marked while plugged in: not an arrival. Gone for one look of the watcher, then back: one.
    // The watcher's look is seen as its read of the mount table; where the file system keeps
    // no read times, the test waits out one look (the watcher's 3 s) instead.
    pc.unplug();
    if (pc.keepsReadTimes()) await expectSoon(() => pc.readSinceWritten(), "the watcher's look without the stick", 10000);
    else await new Promise((r) => setTimeout(r, WATCHER_LOOK_MS + 500));
    assert.deepEqual(page.seen, []);
    const gone = await invoke(host, body.key, "usb_check", { descriptor: chosen.body });
    assert.equal(gone.body, null);
    pc.plug();
    const arrival = await page.next(8000);
    assert.deepEqual(arrival, { event: "usb-arrived", payload: { serial: "1A2B3C4D", letter: pc.stick } });
    page.ws.close();
  } finally {
    await host.stop();
    pc.remove();
  }
});
