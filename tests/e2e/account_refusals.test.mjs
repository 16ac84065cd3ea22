// The team's host commands as the staff pages keep them: managing the team needs
// staff.manage, which the pages ask before they show the staff list, and the host asks the
// same of the staff session before it starts the command. A cashier and a manager without it
// are refused before anything reaches the account; the owner and a manager given it pass the
// check (and, not signed in here, fail only for want of an account). Accepting an invitation is the
// staff side's and asks nothing of the session.
import { test } from "node:test";
import assert from "node:assert/strict";
import { invoke, openWorker, startHost } from "./host.mjs";

async function value(worker, kind, name, args = {}) {
  const reply = await worker.call(kind, name, args);
  if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

// A shop opened in the real binary whose owner has a PIN (9876), so that staff can be made.
async function withOwnedShop(use) {
  const host = await startHost();
  const worker = await openWorker(host);
  try {
    worker.send({ kind: "start" });
    await worker.phase("open");
    await value(worker, "command", "staffSetPin", { id: null, pin: "9876" });
    await use(host, worker);
  } finally {
    worker.close();
    await host.stop();
  }
}

const TEAM_CALLS = [
  ["team_list", {}],
  ["team_invite", { name: "Sunil", role: "cashier", permissions: [], email: "sunil@shop.test", deliver: "email" }],
  ["team_resend", { id: "inv-1" }],
  ["team_revoke", { id: "inv-1" }],
  ["team_update_member", { id: "m-1", status: "suspended" }],
  ["team_remove_member", { id: "m-1" }],
];

test("team commands answer only a session that may manage staff", async () => {
  await withOwnedShop(async (host, worker) => {
    const people = {
      manager: await value(worker, "command", "staffCreate", { name: "Kamal", role: "manager", pin: "2222" }),
      cashier: await value(worker, "command", "staffCreate", { name: "Nimal", role: "cashier", pin: "1234" }),
    };
    const pins = { manager: "2222", cashier: "1234" };
    for (const who of ["manager", "cashier"]) {
      await value(worker, "command", "staffSwitch", { id: people[who].id, pin: pins[who] });
      for (const [command, args] of TEAM_CALLS) {
        const answer = await invoke(host, worker.key, command, args);
        assert.deepEqual([who, command, answer.status, answer.body], [who, command, 400, "permission.denied"]);
      }
      const accept = await invoke(host, worker.key, "team_accept", { code: "AB12CD34" });
      assert.notEqual(accept.body, "permission.denied", `${who} team_accept`);
    }
    // The owner, and a manager given staff.manage, pass the check.
    const owner = (await value(worker, "query", "staffList")).find((s) => s.role === "owner");
    await value(worker, "command", "staffSwitch", { id: owner.id, pin: "9876" });
    const trusted = await value(worker, "command", "staffCreate", { name: "Asha", role: "manager", permissions: ["staff.manage"], pin: "3333" });
    for (const [who, id, pin] of [["owner", owner.id, "9876"], ["manager with staff.manage", trusted.id, "3333"]]) {
      await value(worker, "command", "staffSwitch", { id, pin });
      for (const [command, args] of TEAM_CALLS) {
        const answer = await invoke(host, worker.key, command, args);
        assert.notEqual(answer.body, "permission.denied", `${who} ${command}`);
      }
    }
  });
});

// The sync pages' host commands: the integrations ask settings.manage, a backup before a join
// is the owner's; a cashier's session is refused and no backup is made.
test("the integrations and the backup before a join refuse a cashier", async () => {
  await withOwnedShop(async (host, worker) => {
    const folder = (await invoke(host, worker.key, "backup_folder_default")).body.path;
    const listing = async () => (await invoke(host, worker.key, "backup_list", { folder, deep: false })).body;
    const backupsBefore = await listing();
    assert.equal(typeof backupsBefore, "object", JSON.stringify(backupsBefore));
    const cashier = await value(worker, "command", "staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    await value(worker, "command", "staffSwitch", { id: cashier.id, pin: "1234" });
    const calls = [
      ["integrations_list", {}],
      ["integration_save", { id: "cloudinary", values: { cloud: "shop" } }],
      ["integration_verify", { id: "cloudinary" }],
      ["integration_remove", { id: "cloudinary" }],
      ["backup_before_join", {}],
    ];
    for (const [command, args] of calls) {
      const answer = await invoke(host, worker.key, command, args);
      assert.deepEqual([command, answer.status, answer.body], [command, 400, "permission.denied"]);
    }
    const owner = (await value(worker, "query", "staffList")).find((s) => s.role === "owner");
    await value(worker, "command", "staffSwitch", { id: owner.id, pin: "9876" });
    assert.deepEqual(await listing(), backupsBefore);
  });
});

// The reports ask reports.view of the worker, which a cashier does not hold by default, and
// the cloud drive's commands are the owner's: a cashier's session is refused them all, and a
// refused preference save leaves the saved preferences as they were.
test("the reports and the cloud drive's commands refuse a cashier", async () => {
  await withOwnedShop(async (host, worker) => {
    const prefsBefore = await value(worker, "query", "reportPrefs", { id: 5002 });
    const cashier = await value(worker, "command", "staffCreate", { name: "Nimal", role: "cashier", pin: "1234" });
    await value(worker, "command", "staffSwitch", { id: cashier.id, pin: "1234" });
    const range = { from: "2026-01-01", to: "2026-01-31" };
    const calls = [
      ["query", "reportQuery", { id: 5002, range }],
      ["query", "reportPrefs", { id: 5002 }],
      ["command", "reportPrefSave", { id: 5002, patch: { view: "client" }, favourites: [5002] }],
      ["query", "moneyProfitLoss", { range }],
    ];
    for (const [kind, name, args] of calls) {
      const reply = await worker.call(kind, name, args);
      assert.deepEqual([name, reply.ok, reply.error?.code], [name, false, "permission.denied"]);
    }
    for (const command of ["drive_request", "drive_put_file", "drive_download"]) {
      const answer = await invoke(host, worker.key, command, { call: {} });
      assert.deepEqual([command, answer.status, answer.body], [command, 400, "permission.denied"]);
    }
    const owner = (await value(worker, "query", "staffList")).find((s) => s.role === "owner");
    await value(worker, "command", "staffSwitch", { id: owner.id, pin: "9876" });
    assert.deepEqual(await value(worker, "query", "reportPrefs", { id: 5002 }), prefsBefore);
  });
});
