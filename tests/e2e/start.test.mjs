// What a start loads: a start without windows loads neither the window layer (its module,
// GTK, WebKitGTK) nor libcups until something needs them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { invoke, openWorker, startHost } from "./host.mjs";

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
    for (const library of ["memfd:vorn-pos-windows.so", "libgtk-3.so", "libwebkit2gtk-4.1.so", "libcups.so"])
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
