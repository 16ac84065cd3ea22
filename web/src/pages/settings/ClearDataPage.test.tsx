// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  alertText,
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  hostFailure,
  queryByRole,
  refuse,
  renderRoutes,
  type,
  until,
} from "../../../testing/pageKit";

const FOLDER = "/home/anna/VORN POS Backups";
const RECORDS = { products: 1234, clients: 1, suppliers: 0, documents: 2, payments: 0, expenses: 0 };
const LOCK_OFF = { enabled: false, hint: "", pinLength: 6, locked: false };
const LOCK_ON = { enabled: true, hint: "", pinLength: 4, locked: false };

function shop(answers: Parameters<typeof fakeShop>[0] = {}) {
  return fakeShop({
    appSettings: { desktopBackup: "" },
    clearState: { inShop: false, pending: 0, records: RECORDS },
    clearShopData: { cleared: true, pushed: false },
    clearThisPc: { cleared: true },
    ...answers,
  });
}

function host(answers: Parameters<typeof fakeHost>[0] = {}) {
  return fakeHost({
    backup_folder_default: { path: FOLDER, onOneDrive: false },
    app_lock_state: LOCK_OFF,
    backup_safety_copy: () => ({ path: `${FOLDER}/Before restore/b.vbk`, name: "b.vbk", madeAt: Date.now() }),
    ...answers,
  });
}

async function openDialog(card: string) {
  await until(() => expect(button(card).disabled).toBe(false));
  await click(button(card));
  await until(() => getByRole("alertdialog"));
  return getByRole("alertdialog");
}

describe("Clear data page", { timeout: 20_000 }, () => {
  it("shows both cards with what they remove, and enables Clear only for the exact word, the PIN and the box", async () => {
    host({ app_lock_state: LOCK_ON });
    await renderRoutes({ at: "/settings/clear-data", shop: shop() });
    await until(() => getByRole("region", "Clear the shop's records"));
    const region = getByRole("region", "Clear the shop's records");
    expect(region.textContent).toContain("This will remove 1,234 products, 1 client, 2 documents.");
    expect(region.textContent).toContain("Bill numbers start again from 1.");
    expect(getByRole("region", "Clear this PC").textContent).toContain("The first setup runs again after it.");

    await openDialog("Clear the shop's records");
    const cases: [string, string, string, boolean, boolean][] = [
      ["lower case", "clear", "1234", true, false],
      ["word with a space", "CLEAR ", "1234", true, false],
      ["no PIN", "CLEAR", "", true, false],
      ["box not ticked", "CLEAR", "1234", false, false],
      ["all given", "CLEAR", "1234", true, true],
    ];
    for (const [id, word, pin, tick, enabled] of cases) {
      type(field("Type CLEAR to confirm"), word);
      type(field("PIN"), pin);
      const box = getByRole("checkbox", "This PC holds the only copy of the shop's records");
      if ((box.getAttribute("aria-checked") === "true") !== tick) await click(box);
      expect(button("Clear").disabled, id).toBe(!enabled);
    }
  });

  it("clears the shop's records after a safety copy, showing each step and the outcome", async () => {
    const h = host();
    const rendered = await renderRoutes({ at: "/settings/clear-data", shop: shop() });
    await openDialog("Clear the shop's records");
    type(field("Type CLEAR to confirm"), "CLEAR");
    await click(getByRole("checkbox", "This PC holds the only copy of the shop's records"));
    await click(button("Clear"));
    await until(() => expect(getByRole("status").textContent).toBe("The shop's records were cleared"));
    expect(getByRole("list", "Steps").textContent).toBe("CheckingSaving a safety copyClearing");
    expect(h.calls.filter((c) => c.command === "backup_safety_copy")).toEqual([
      { command: "backup_safety_copy", args: { folder: FOLDER, clear: true } },
    ]);
    expect(rendered.commands().filter((c) => c.name.startsWith("clear"))).toEqual([
      { name: "clearShopData", args: { confirm: "CLEAR", onlyCopy: true } },
    ]);
    await click(button("Close"));
    await until(() => expect(queryByRole("alertdialog")).toBeNull());
  });

  const ELEVEN_MINUTES = 11 * 60_000;
  const refusals: { id: string; copy: unknown; clear?: unknown; text: string; clears: boolean }[] = [
      {
        id: "copy 11 minutes old",
        copy: () => ({ path: "p", name: "b.vbk", madeAt: Date.now() - ELEVEN_MINUTES }),
        text: "A fresh safety copy is needed first, so nothing was cleared.",
        clears: false,
      },
      {
        id: "copy failed",
        copy: hostFailure("backup.verify_failed"),
        text: "A safety copy of your data could not be made, so nothing was cleared.",
        clears: false,
      },
      {
        id: "worker wants the box",
        copy: () => ({ path: "p", name: "b.vbk", madeAt: Date.now() }),
        clear: refuse("clear.only_copy"),
        text: "Tick that this PC holds the only copy to go on, so nothing was cleared.",
        clears: true,
      },
      {
        id: "a clear running",
        copy: () => ({ path: "p", name: "b.vbk", madeAt: Date.now() }),
        clear: refuse("clear.busy"),
        text: "A clear is already running.",
        clears: true,
      },
  ];
  it.each(refusals)("stops on a refusal and says why: $id", async (c) => {
      host({ backup_safety_copy: c.copy });
      const rendered = await renderRoutes({
        at: "/settings/clear-data",
        shop: shop(c.clear ? { clearThisPc: c.clear } : {}),
      });
      await openDialog("Clear this PC");
      type(field("Type CLEAR to confirm"), "CLEAR");
      await click(getByRole("checkbox", "This PC holds the only copy of the shop's records"));
      await click(button("Clear"));
      await until(() => expect(alertText(getByRole("alertdialog")), c.id).toBe(`${c.text}Clearing did not finish. Nothing was lost; try again.`));
      expect(rendered.commands().some((x) => x.name === "clearThisPc"), c.id).toBe(c.clears);
  });

  it("says a wrong PIN under the PIN field and goes back to the form without a safety copy", async () => {
    const h = host({ app_lock_state: LOCK_ON, app_lock_verify: { ok: false, reason: "wrong", attemptsLeft: 4 } });
    await renderRoutes({ at: "/settings/clear-data", shop: shop() });
    await openDialog("Clear this PC");
    type(field("Type CLEAR to confirm"), "CLEAR");
    type(field("PIN"), "9999");
    await click(getByRole("checkbox", "This PC holds the only copy of the shop's records"));
    await click(button("Clear"));
    await until(() => expect(fieldMessage(field("PIN"))).toBe("Incorrect PIN"));
    expect(field("Type CLEAR to confirm").disabled).toBe(false);
    expect(h.calls.some((c) => c.command === "backup_safety_copy")).toBe(false);
  });

  // The sync gate on a shop that syncs: it syncs now, then the state that sync left decides.
  const SYNC_STATUS = { phase: "idle", inShop: true, error: null, lastSync: null as number | null };
  const gates = [
    { id: "synced just now", after: () => ({ ...SYNC_STATUS, lastSync: Date.now() - 5_000 }), syncNow: { kind: "synced" }, clears: true },
    { id: "the sync failed", after: () => ({ ...SYNC_STATUS, phase: "error", error: "offline", lastSync: Date.now() - 5_000 }), syncNow: refuse("offline"), clears: false },
    { id: "last sync too old", after: () => ({ ...SYNC_STATUS, lastSync: Date.now() - 121_000 }), syncNow: null, clears: false },
    { id: "never synced", after: () => SYNC_STATUS, syncNow: null, clears: false },
  ];
  it.each(gates)("on a shop that syncs asks for no only-copy box and syncs first: $id", async (c) => {
    const h = host();
    let synced = false;
    const rendered = await renderRoutes({
      at: "/settings/clear-data",
      shop: shop({
        clearState: { inShop: true, pending: 0, records: RECORDS },
        syncStatus: () => (synced ? c.after() : SYNC_STATUS),
        syncNow: () => {
          synced = true;
          return c.syncNow;
        },
      }),
    });
    await until(() => getByRole("region", "Clear this PC"));
    expect(getByRole("region", "Clear this PC").textContent).toContain(
      "The shop's records online and on its other devices are not touched.",
    );
    await openDialog("Clear this PC");
    expect(queryByRole("checkbox", "This PC holds the only copy of the shop's records")).toBeNull();
    type(field("Type CLEAR to confirm"), "CLEAR");
    await click(button("Clear"));
    if (c.clears) {
      await until(() => expect(getByRole("alertdialog").textContent).toContain("This PC was cleared. The app starts again."));
    } else {
      await until(() =>
        expect(alertText(getByRole("alertdialog"))).toBe(
          "The shop could not be reached, so nothing was cleared. Connect to the internet and try again.Clearing did not finish. Nothing was lost; try again.",
        ),
      );
      expect(getByRole("list", "Steps").textContent).toBe("CheckingSyncing with the shopSaving a safety copyClearing");
    }
    const names = rendered.commands().map((x) => x.name);
    expect(names.filter((n) => n === "syncNow" || n.startsWith("clear")), c.id).toEqual(c.clears ? ["syncNow", "clearThisPc"] : ["syncNow"]);
    expect(h.calls.some((x) => x.command === "backup_safety_copy"), c.id).toBe(c.clears);
  });
});
