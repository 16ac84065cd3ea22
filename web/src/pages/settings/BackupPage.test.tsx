// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { hostBackupServices, publishBackupServices, type BackupEntry, type BackupState } from "../../services/backupServices";
import {
  allByRole,
  button,
  click,
  fakeHost,
  fakeShop,
  getByRole,
  hostFailure,
  isChecked,
  queryByRole,
  renderRoutes,
  rows,
  type,
  until,
} from "../../../testing/pageKit";
import { act } from "react";

const MARKER = "0123456789abcdef0123456789abcdef";
const MIB = 1024 ** 2;
const at = (day: number, h: number, m: number) => new Date(2026, 2, day, h, m).getTime();

const config = (usb: { serial: string; label: string }[] = []) => ({
  folder: null,
  driveOn: false,
  driveEvery: 3,
  driveEmail: null,
  driveFolderIds: { top: null, pc: null },
  usb: usb.map((d) => ({ ...d, size: 8 * 1024 * MIB, markerId: MARKER })),
});

const entry = (name: string, time: number, size: number, more: Partial<BackupEntry> = {}): BackupEntry => ({
  name,
  path: `/home/anna/VORN POS Backups/${name}`,
  size,
  time,
  sha256: "0".repeat(64),
  verified: true,
  damaged: false,
  migration: 40,
  counts: "{}",
  ...more,
});

const state = (more: Partial<BackupState> = {}): BackupState => ({
  local: { lastOkAt: at(5, 14, 30), lastName: "b.vbk", lastTryAt: null, lastError: null, dataSha: null },
  drive: { lastOkAt: null, lastName: null, lastTryAt: null, lastError: null },
  usb: {},
  diskLowAt: null,
  reportedAt: {},
  ...more,
});

const LISTED = [
  entry("a.vbk", at(4, 9, 5), 1_000, { verified: false }),
  entry("b.vbk", at(5, 14, 30), 1_610_612_736),
  entry("c.vbk", at(3, 23, 59), 5 * MIB, { verified: false, damaged: true }),
];

function host(more: Record<string, unknown> = {}) {
  return fakeHost({
    backup_state: state(),
    backup_folder_default: { path: "/home/anna/VORN POS Backups", onOneDrive: false },
    backup_list: LISTED,
    disk_free: { free: 20 * 1024 * MIB, total: 100 * 1024 * MIB },
    usb_drives: [],
    "plugin:autostart|is_enabled": false,
    ...more,
  } as never);
}

async function openPage(usb: { serial: string; label: string }[] = []) {
  const shop = fakeShop({ backupConfig: config(usb) });
  const routes = await renderRoutes({ at: "/settings/backup", shop });
  await until(() => expect(getByRole("heading", "Backup")).toBeTruthy());
  return routes;
}

afterEach(() => publishBackupServices(null));

describe("backup page", { timeout: 20_000 }, () => {
  it("says backup is starting while the services are not there", async () => {
    host();
    await openPage();
    await until(() => expect(document.body.textContent).toContain("Backup is starting. Try again in a moment."));
    expect(queryByRole("button", "Backup now")).toBeNull();
  });

  it("lists the folder's backups newest first, finds them by name and shows sizes and states", async () => {
    host();
    publishBackupServices(hostBackupServices);
    await openPage();
    await until(() => expect(rows("Backups on this PC")).toHaveLength(3));
    expect(rows("Backups on this PC")).toEqual([
      ["b.vbk", "05-03-2026 02:30 PM", "1.5 GB", "Verified"],
      ["a.vbk", "04-03-2026 09:05 AM", "0.1 MB", "Not checked"],
      ["c.vbk", "03-03-2026 11:59 PM", "5.0 MB", "Damaged"],
    ]);
    expect(getByRole("region", "On this PC").textContent).toContain("Last backup05-03-2026 02:30 PM, b.vbk");
    expect(document.body.textContent).toContain("Free space 20.0 GB / 100.0 GB");
    type(getByRole("searchbox", "Search backups (Ctrl+F)") as HTMLInputElement, "  A.V ");
    await until(() => expect(rows("Backups on this PC").map((r) => r[0])).toEqual(["a.vbk"]));
  });

  it("lists the oldest first while the disk is low, under the low-disk alert", async () => {
    host({ backup_state: state({ diskLowAt: at(5, 8, 0) }) });
    publishBackupServices(hostBackupServices);
    await openPage();
    await until(() => expect(rows("Backups on this PC").map((r) => r[0])).toEqual(["c.vbk", "a.vbk", "b.vbk"]));
    expect(allByRole("alert").map((a) => a.textContent)).toContain(
      "Backups stopped: less than 5 GB free on this disk. Delete old backups or choose another folder.",
    );
  });

  it("backs up now: Saved with an unplugged drive skipped, else the first failure's text", async () => {
    const h = host({
      backup_now: { local: { status: "saved" }, usb: { "1A2B3C4D": { status: "skipped" } }, drive: { status: "skipped" } },
    });
    publishBackupServices(hostBackupServices);
    await openPage([{ serial: "1A2B3C4D", label: "SHOP" }]);
    await until(() => expect(getByRole("region", "USB drives: SHOP").textContent).toContain("No backup yet"));
    await click(button("Backup now"));
    await until(() => expect(getByRole("status").textContent).toBe("Saved"));

    h.answer("backup_now", {
      local: { status: "saved" },
      usb: { "1A2B3C4D": { status: "failed", error: "backup.usb_rechoose" } },
      drive: { status: "skipped" },
    });
    await click(button("Backup now"));
    await until(() => expect(getByRole("status").textContent).toBe("Choose the USB drive again."));
    h.answer("backup_now", hostFailure("not a key"));
    await click(button("Backup now"));
    await until(() =>
      expect(getByRole("status").textContent).toBe("The backup could not be written. Check the folder and try again."),
    );
  });

  it("deletes a backup after its confirmation and lists the folder again", async () => {
    let listed = LISTED;
    const h = host({
      backup_list: () => listed,
      backup_delete: (args: { path: string }) => {
        listed = listed.filter((r) => r.path !== args.path);
        return null;
      },
    });
    publishBackupServices(hostBackupServices);
    await openPage();
    await until(() => expect(rows("Backups on this PC")).toHaveLength(3));
    const row = allByRole("row", undefined, getByRole("grid", "Backups on this PC")).find((r) =>
      r.textContent?.startsWith("a.vbk"),
    )!;
    await act(async () => {
      row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 10, clientY: 10 }));
    });
    await click(getByRole("menuitem", "Delete"));
    const dialog = getByRole("alertdialog", "Delete this backup?");
    expect(dialog.textContent).toContain("a.vbk");
    expect(dialog.textContent).toContain("The backup file is removed from this folder. Other backups stay.");
    await click(button("Delete", dialog));
    await until(() => expect(rows("Backups on this PC").map((r) => r[0])).toEqual(["b.vbk", "c.vbk"]));
    expect(h.calls.filter((c) => c.command === "backup_delete").map((c) => c.args)).toEqual([
      { path: "/home/anna/VORN POS Backups/a.vbk" },
    ]);
  });

  it("turns start at login on, and shows the refusal with the switch off", async () => {
    const h = host({ "plugin:autostart|enable": null });
    publishBackupServices(hostBackupServices);
    await openPage();
    await until(() => expect(queryByRole("switch", "Start VORN POS when you log in")).not.toBeNull());
    await click(getByRole("switch", "Start VORN POS when you log in"));
    await until(() => expect(isChecked(getByRole("switch", "Start VORN POS when you log in"))).toBe(true));
    h.answer("plugin:autostart|disable", hostFailure("io error"));
    await click(getByRole("switch", "Start VORN POS when you log in"));
    await until(() =>
      expect(document.body.textContent).toContain(
        "The desktop did not allow VORN POS to start when you log in. Check the desktop's startup settings.",
      ),
    );
    expect(isChecked(getByRole("switch", "Start VORN POS when you log in"))).toBe(false);
  });
});
