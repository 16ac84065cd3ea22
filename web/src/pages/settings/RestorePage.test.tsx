// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  alertText,
  button,
  click,
  fakeHost,
  fakeShop,
  getByRole,
  queryByRole,
  refuse,
  renderRoutes,
  until,
} from "../../../testing/pageKit";

const FOLDER = "/home/anna/VORN POS Backups";
const ENTRY = {
  name: "Vorn-POS-Backup_Till_05Mar2026_143005.vbk",
  path: `${FOLDER}/Vorn-POS-Backup_Till_05Mar2026_143005.vbk`,
  size: 1000,
  time: new Date(2026, 2, 5, 14, 30).getTime(),
  verified: true,
  damaged: false,
  migration: 40,
};
// Written by a build whose migrations go further than this one's (40).
const NEWER = { ...ENTRY, name: "Vorn-POS-Backup_Till_06Mar2026_090000.vbk", path: `${FOLDER}/Vorn-POS-Backup_Till_06Mar2026_090000.vbk`, migration: 41 };
const SUMMARY = {
  shopName: "Anna's Shop",
  migration: 40,
  madeAt: new Date(2026, 2, 5, 14, 30).getTime(),
  kinds: [{ kind: "client", label: "Clients", inBackup: 3, now: 1, from: "2026-01-02", to: "2026-03-01" }],
};
const SAFETY = { path: `${FOLDER}/Before restore/Before-restore_20260305-143005.vbk`, name: "x", madeAt: null };
const NO_COUNTS = { onlyBackup: 0, different: 0, same: 0, onlyNow: 0 };
const text = () => document.body.textContent ?? "";

function host() {
  return fakeHost({
    backup_folder_default: { path: FOLDER, onOneDrive: false },
    app_lock_state: { enabled: false, hint: "", pinLength: 6, locked: false },
    backup_list: [NEWER, ENTRY],
    backup_safety_copy: SAFETY,
    backup_safety_prune: null,
    image_write: null,
    backup_reveal: null,
  });
}

function shop(answers: Parameters<typeof fakeShop>[0] = {}) {
  return fakeShop({
    appSettings: { desktopBackup: "" },
    clearState: { inShop: false, pending: 0, records: {} },
    attachBackup: SUMMARY,
    detachBackup: null,
    backupShop: { backup: "shop-1", now: "shop-1" },
    openState: { recoveredFrom: null, migration: 40 },
    importDb: { recoveredFrom: null, pictures: { saved: 2, failed: 1 } },
    backupPictureNames: ["a.png", "b.png"],
    backupPictureBatch: ({ names }: { names?: string[] }) => (names ?? []).map((name) => ({ name, bytes: new Uint8Array([1]) })),
    backupCompare: ({ kind }: { kind?: string }) => (kind === "clients" ? { onlyBackup: 2, different: 0, same: 1, onlyNow: 0 } : NO_COUNTS),
    backupRecords: {
      rows: [
        { id: "c1", label: "Bea", sub: "0711", date: "2026-01-02", cursor: ["bea", "c1"] },
        { id: "c2", label: "Carl", sub: "", date: "2026-02-02", cursor: ["carl", "c2"] },
      ],
      more: false,
    },
    mirrorNow: { name: "copy-1" },
    ...answers,
  });
}

async function openListed() {
  await until(() => button(`Open ${ENTRY.name}`));
  await click(button(`Open ${ENTRY.name}`));
  await until(() => getByRole("heading", "What is in this backup"));
}

describe("Restore page", { timeout: 20_000 }, () => {
  it("marks a backup of a newer build in the list", async () => {
    host();
    await renderRoutes({ at: "/settings/backup/restore", shop: shop() });
    await until(() => expect(getByRole("table", "Backups on this PC").textContent).toContain("Newer VORN POS"));
    const rows = [...getByRole("table", "Backups on this PC").querySelectorAll("tbody tr")].map((r) => r.textContent);
    expect(rows[0]).toContain(NEWER.name);
    expect(rows[0]).toContain("Newer VORN POS");
    expect(rows[1]).toContain("Verified");
    expect(rows[1]).not.toContain("Newer VORN POS");
  });

  it("attaches a listed backup by its path, sums it up and restores it whole behind a safety copy", async () => {
    const h = host();
    const rendered = await renderRoutes({ at: "/settings/backup/restore", shop: shop() });
    await openListed();
    expect(getByRole("table", "What is in this backup").textContent).toContain("Clients312026-01-02 – 2026-03-01");
    await click(button("Restore everything from this file"));
    await click(button("Restore"));
    await until(() => getByRole("heading", "Restore finished"));
    expect(text()).toContain(`Safety copy${SAFETY.path}`);
    // The worker writes the pictures itself once the import stands: none pass through the page.
    expect(text()).toContain("Pictures saved2");
    expect(text()).toContain("Pictures that could not be saved1");
    const order = rendered.commands().map((c) => c.name);
    expect(order).toEqual(["attachBackup", "importDb"]);
    expect(rendered.commands().find((c) => c.name === "importDb")?.args).toEqual({ path: ENTRY.path });
    const hostOrder = h.calls.map((c) => c.command).filter((c) => c.startsWith("backup_safety") || c === "image_write");
    expect(hostOrder).toEqual(["backup_safety_copy", "backup_safety_prune"]);
    expect(h.calls.find((c) => c.command === "backup_safety_copy")?.args).toEqual({ folder: FOLDER, clear: false });
    // The safety copy is shown in the file manager on request.
    await click(button("Open folder"));
    await until(() => expect(h.calls.find((c) => c.command === "backup_reveal")?.args).toEqual({ path: SAFETY.path }));
  });

  it("refuses a whole restore of another shop's backup before any safety copy", async () => {
    const h = host();
    const rendered = await renderRoutes({
      at: "/settings/backup/restore",
      shop: shop({ backupShop: { backup: "shop-2", now: "shop-1" } }),
    });
    await openListed();
    await click(button("Restore everything from this file"));
    await click(button("Restore"));
    await until(() => expect(alertText()).toBe("This backup belongs to another shop."));
    expect(getByRole("heading", "Restore everything from this file")).toBeTruthy();
    expect(rendered.commands().some((c) => c.name === "importDb")).toBe(false);
    expect(h.calls.some((c) => c.command === "backup_safety_copy")).toBe(false);
  });

  it("offers no whole restore on a shop that syncs", async () => {
    host();
    await renderRoutes({
      at: "/settings/backup/restore",
      shop: shop({ clearState: { inShop: true, pending: 0, records: {} } }),
    });
    await openListed();
    expect(button("Compare with now")).toBeTruthy();
    expect(queryByRole("button", "Restore everything from this file")).toBeNull();
  });

  it("restores picked records: compare, pick, answer a conflict, restore, outcome", async () => {
    host();
    const rendered = await renderRoutes({
      at: "/settings/backup/restore",
      shop: shop({
        restorePreview: ({ choices }: { choices?: Record<string, string> }) => ({
          brings: [{ kind: "clients", label: "clients", count: 2 }],
          alsoBrings: [],
          conflicts: [
            {
              key: "party:c2",
              kind: "clients",
              id: "c2",
              label: "Carl",
              theirs: "Carl 2026-02-02",
              ours: "Carl 2025-12-01",
              reason: "name",
              choices: ["skip", "rename"],
            },
          ],
          skippedForMissingParent: [],
          skippedByConflict: choices?.["party:c2"] === "skip" ? [{ kind: "clients", label: "clients", count: 1 }] : [],
          blockedVoid: [],
          changes: 2,
        }),
        restorePicked: {
          added: [{ kind: "clients", label: "clients", count: 2 }],
          replaced: [],
          skipped: [],
          queued: 0,
          revived: 0,
        },
      }),
    });
    await openListed();
    await click(button("Compare with now"));
    await until(() => expect(button("Next").disabled).toBe(true));
    expect(text()).toContain("Nothing is picked yet.");
    await click(button("Clients"));
    await until(() => button("Pick all"));
    await click(button("Pick all"));
    await until(() => expect(button("Next").disabled).toBe(false));
    // Leaving with picks asks first; staying keeps them.
    void rendered.router.navigate({ to: "/settings" });
    await until(() => getByRole("alertdialog", "Leave without restoring?"));
    await click(button("Stay"));
    expect(rendered.path()).toBe("/settings/backup/restore");
    await click(button("Next"));
    await until(() => getByRole("heading", "Conflict 1 / 1"));
    await click(getByRole("radio", "Restore with a new name"));
    await click(button("Done"));
    await until(() => getByRole("heading", "Restore the picked records"));
    await click(button("Restore"));
    await until(() => getByRole("heading", "Restore finished"));
    expect(text()).toContain("Added back2");
    const picked = rendered.commands().find((c) => c.name === "restorePicked");
    expect(picked?.args).toEqual({
      picks: { add: [{ kind: "clients", ids: "all" }], replace: [] },
      choices: { "party:c2": "rename" },
    });
    // A forced mirror copy is taken before the picked records are written.
    const names = rendered.commands().map((c) => c.name);
    expect(names.indexOf("mirrorNow")).toBeLessThan(names.indexOf("restorePicked"));
  });

  it("shows a failed restore's text and goes back to the step it started from, changing nothing", async () => {
    host();
    const rendered = await renderRoutes({
      at: "/settings/backup/restore",
      shop: shop({
        restorePreview: {
          brings: [{ kind: "clients", label: "clients", count: 1 }],
          alsoBrings: [],
          conflicts: [],
          skippedForMissingParent: [],
          skippedByConflict: [],
          blockedVoid: [],
          changes: 1,
        },
        restorePicked: refuse("restore.conflict"),
      }),
    });
    await rendered.router.navigate({ to: "/settings/backup/restore", state: { entry: { path: ENTRY.path, name: ENTRY.name } } as never });
    await until(() => getByRole("heading", "What is in this backup"));
    expect(rendered.commands()[0]).toEqual({ name: "attachBackup", args: { path: ENTRY.path } });
    await click(button("Compare with now"));
    await click(button("Clients"));
    await until(() => getByRole("checkbox", "Bea"));
    await click(getByRole("checkbox", "Bea"));
    await click(button("Next"));
    await until(() => getByRole("heading", "Restore the picked records"));
    await click(button("Restore"));
    await until(() =>
      expect(alertText()).toBe("A record could not be restored because its name or number is already taken, so nothing was changed."),
    );
    expect(getByRole("heading", "Restore the picked records")).toBeTruthy();
  });
});
