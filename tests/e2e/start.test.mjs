// What a start loads: a start without windows loads neither the window layer (GTK,
// WebKitGTK) nor libcups until something needs them. A start with windows whose window module is missing ends and says why.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, linkSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { BIN, invoke, openWorker, startHost } from "./host.mjs";

const mapped = (pid, library) => readFileSync(`/proc/${pid}/maps`, "utf8").includes(`/${library}`);

async function until(check, what, ms = 20000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`${what} did not happen within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("a start without windows loads no window or printing library until they are needed", async () => {
  const host = await startHost();
  try {
    const pid = host.child.pid;
    for (const library of ["libgtk-3.so", "libwebkit2gtk-4.1.so", "libcups.so"])
      assert.equal(mapped(pid, library), false, `${library} is loaded by a start without windows`);

    // The page that connects now opens the data.
    const worker = await openWorker(host);
    worker.send({ kind: "start" });
    const open = await worker.phase("open");
    assert.equal(open.recoveredFrom, null);
    assert.equal((await worker.call("query", "paymentMethodList", { archived: true })).ok, true);
    assert.deepEqual(worker.phases().filter((p) => p !== "opening"), ["open"]);
    worker.close();

    // Listing the printers loads libcups, whatever the answer (no print server runs here).
    const listed = await invoke(host, worker.key, "list_printers");
    assert.ok(listed.status === 200 || listed.body === "print.list_failed", JSON.stringify(listed));
    assert.equal(mapped(pid, "libcups.so"), true);
    assert.equal(mapped(pid, "libgtk-3.so"), false);
  } finally {
    await host.stop();
  }
});

test("a start with windows whose window module is missing ends and says why", () => {
  const alone = mkdtempSync(join(dirname(BIN), "..", ".alone-"));
  const home = mkdtempSync(join(tmpdir(), "vorn-alone-"));
  try {
    const bin = join(alone, "vorn-pos");
    try {
      linkSync(BIN, bin);
    } catch {
      copyFileSync(BIN, bin);
    }
    const run = spawnSync(bin, [], {
      env: { ...process.env, VORN_POS_HOME: home, DISPLAY: "" },
      encoding: "utf8",
      timeout: 60000,
    });
    assert.equal(run.status, 1, run.stderr);
    assert.match(run.stderr, /^error while running VORN POS: the windows cannot be shown: .*vorn-pos-windows\.so/m);
  } finally {
    rmSync(alone, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  }
});
