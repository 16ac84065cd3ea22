// Removable drives through the real binary: a plain folder stands in for a plugged-in stick
// through the mount-table, sysfs, /dev/disk and udev roots of test builds (no udev runs here
// to name a real device). The drive is listed and chosen over the bridge, and the watcher
// tells the page over /events when the marked drive comes back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, exchangeCode, invoke } from "./host.mjs";

function machine() {
  const base = mkdtempSync(join(tmpdir(), "vorn-e2e-drives-"));
  const stick = join(base, "media", "BACKUPS");
  mkdirSync(stick, { recursive: true });
  mkdirSync(join(base, "sys", "dev", "block"), { recursive: true });
  mkdirSync(join(base, "sys", "block", "sdb", "sdb1"), { recursive: true });
  writeFileSync(join(base, "sys", "block", "sdb", "removable"), "1\n");
  symlinkSync(join(base, "sys", "block", "sdb", "sdb1"), join(base, "sys", "dev", "block", "8:17"));
  mkdirSync(join(base, "dev-disk", "by-uuid"), { recursive: true });
  mkdirSync(join(base, "dev-disk", "by-label"), { recursive: true });
  mkdirSync(join(base, "udev"), { recursive: true });
  symlinkSync("../../sdb1", join(base, "dev-disk", "by-uuid", "1A2B-3C4D"));
  symlinkSync("../../sdb1", join(base, "dev-disk", "by-label", "BACKUPS"));
  const system = "1 0 254:0 / / rw - ext4 /dev/vda rw\n";
  const stickLine = `2 1 8:17 / ${stick} rw,nosuid - vfat /dev/sdb1 rw\n`;
  const table = join(base, "mountinfo");
  writeFileSync(table, system + stickLine);
  process.env.VORN_TEST_MOUNTINFO = table;
  process.env.VORN_TEST_SYSFS = join(base, "sys");
  process.env.VORN_TEST_DEV_DISK = join(base, "dev-disk");
  process.env.VORN_TEST_UDEV_DATA = join(base, "udev");
  return {
    stick,
    unplug: () => writeFileSync(table, system),
    plug: () => writeFileSync(table, system + stickLine),
    remove: () => rmSync(base, { recursive: true, force: true }),
  };
}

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
  const pc = machine();
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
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
    pc.unplug();
    await new Promise((r) => setTimeout(r, 3500));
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
