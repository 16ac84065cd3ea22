// A database file that lost its contents while a safety copy of the shop exists is never
// taken for a new shop: its bytes are kept for support and the copy is restored.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, rmSync, statSync, truncateSync, unlinkSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, openWorker } from "./host.mjs";

async function openShop(home) {
  const host = await startHost({ home });
  const worker = await openWorker(host);
  worker.send({ kind: "start" });
  const open = await worker.phase("open");
  return { host, worker, open };
}

test("a database file truncated to 0 bytes is recovered from the safety copy", async () => {
  const home = mkdtempSync(join(tmpdir(), "vorn-truncated-"));
  try {
    let { host, worker } = await openShop(home);
    assert.equal((await worker.call("command", "paymentMethodCreate", { name: "Before the loss", kind: "other" })).ok, true);
    const copy = await worker.call("command", "mirrorNow", { force: true });
    assert.equal(copy.ok, true, JSON.stringify(copy.error));
    worker.close();
    await host.stop({ keepFolder: true });

    truncateSync(join(home, "db", "vorn.db"), 0);
    for (const side of ["-wal", "-shm"]) {
      const path = join(home, "db", `vorn.db${side}`);
      if (existsSync(path)) unlinkSync(path);
    }

    let open;
    ({ host, worker, open } = await openShop(home));
    assert.deepEqual(worker.phases(), ["opening", "recovering", "open"]);
    assert.equal(open.recoveredFrom, copy.value.time);
    const names = (await worker.call("query", "paymentMethodList", { archived: true })).value.map((m) => m.name);
    assert.ok(names.includes("Before the loss"), names.join(", "));
    // The empty file was kept for support before the copy took its place.
    const damaged = readdirSync(join(home, "mirror")).filter((n) => n.startsWith("damaged-"));
    assert.equal(damaged.length, 1);
    assert.equal(statSync(join(home, "mirror", damaged[0])).size, 0);
    worker.close();
    await host.stop({ keepFolder: true });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
