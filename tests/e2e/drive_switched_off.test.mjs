// The cloud drive as this build ships it: built, but switched off. The real binary (headless)
// runs against the hosted API's stand-in and the drive's stand-in; even with the settings'
// driveOn, "Backup now" answers the drive "skipped", neither stand-in hears a drive request,
// and the page cannot read the drive's refresh token.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startStandin } from "../standin/server.mjs";
import { startDrive } from "../standin/drive/server.mjs";
import { invoke, openWorker, startHost } from "./host.mjs";

async function value(worker, kind, name, args = {}) {
  const reply = await worker.call(kind, name, args);
  if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

test("with the drive switched off, Backup now skips it and nothing reaches the drive", async () => {
  const api = await startStandin();
  const drive = await startDrive();
  const saved = { api: process.env.VORN_TEST_API_ORIGIN, drive: process.env.VORN_TEST_DRIVE_ORIGIN };
  process.env.VORN_TEST_API_ORIGIN = api.origin;
  process.env.VORN_TEST_DRIVE_ORIGIN = `${drive.origin}/`;
  const host = await startHost();
  const worker = await openWorker(host);
  try {
    worker.send({ kind: "start" });
    await worker.phase("open");
    const config = await value(worker, "query", "backupConfig");
    await value(worker, "command", "saveBackupConfig", { ...config, driveOn: true, driveEvery: 3 });

    const made = await invoke(host, worker.key, "backup_now");
    assert.equal(made.status, 200, JSON.stringify(made.body));
    assert.equal(made.body.local.status, "saved");
    assert.deepEqual(made.body.drive, { status: "skipped" });
    const state = (await invoke(host, worker.key, "backup_state")).body;
    assert.deepEqual(state.drive, { lastOkAt: null, lastName: null, lastTryAt: null, lastError: null });

    for (const command of ["secure_get", "secure_delete"]) {
      const refused = await invoke(host, worker.key, command, { key: "vorn.drive.refresh.v1" });
      assert.equal(refused.status, 400, command);
      assert.equal(refused.body, "This record is kept by the host.");
    }
    const refusedSet = await invoke(host, worker.key, "secure_set", { key: "vorn.drive.refresh.v1", value: "x" });
    assert.equal(refusedSet.status, 400);

    // A while later still nothing: no drive timer runs.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(drive.drive.requests, []);
    const driveCalls = Object.keys(api.standin.snapshot().counts).filter((k) => k.includes("/drive/"));
    assert.deepEqual(driveCalls, []);
  } finally {
    worker.close();
    await host.stop();
    await drive.close();
    await api.close();
    for (const [name, value] of [["VORN_TEST_API_ORIGIN", saved.api], ["VORN_TEST_DRIVE_ORIGIN", saved.drive]]) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
});
