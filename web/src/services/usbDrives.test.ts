import { describe, expect, it, vi } from "vitest";
import { DomainError } from "../data/domainError";
import { HostCommandError } from "./hostCommands";
import {
  addUsbDrive,
  copyBackupToUsb,
  presentUsbDrives,
  removeUsbDrive,
  usbDriveRows,
  watchUsbArrivals,
  type DriveInfo,
  type UsbDescriptor,
  type UsbDriveState,
  type UsbHost,
  type UsbReport,
} from "./usbDrives";

const MARKER = "0123456789abcdef0123456789abcdef";

function drive(letter: string, serial: string, label = "STICK", size = 1000): DriveInfo {
  return { letter, serial, label, size, free: size / 2, internal: false };
}
function chosen(serial: string, label = "STICK", size = 1000): UsbDescriptor {
  return { serial, label, size, markerId: MARKER };
}

// A PC with drives plugged in: choosing a drive marks it, as the host does.
function fakePc(drives: DriveInfo[], failWith?: string) {
  const marked: string[] = [];
  const host: UsbHost = {
    drives: async () => drives,
    choose: async (letter) => {
      if (failWith) throw new HostCommandError("usb_choose", failWith);
      const d = drives.find((x) => x.letter === letter);
      if (!d) throw new HostCommandError("usb_choose", "backup.usb_gone");
      marked.push(letter);
      return { serial: d.serial.toLowerCase(), label: d.label, size: d.size, markerId: MARKER };
    },
    copy: async () => ({ path: "/media/x/VORN POS Backups/x.vbk", size: 1, sha256: "0".repeat(64) }),
    list: async () => [],
    read: async () => new Uint8Array(),
  };
  return { host, marked };
}

async function failureOf(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (e) {
    return (e as DomainError).code;
  }
  return "none";
}

describe("choosing drives", () => {
  it("adds a drive at the end, serial in upper case and label cut to 60", async () => {
    const long = "L".repeat(70);
    const { host } = fakePc([drive("/media/a", "1a2b3c4d", long)]);
    const settings = { folder: null, usb: [chosen("AAAA0000")] };
    const next = await addUsbDrive("/media/a", settings, host);
    expect(next.folder).toBeNull();
    expect(next.usb.map((d) => [d.serial, d.label.length])).toEqual([
      ["AAAA0000", 5],
      ["1A2B3C4D", 60],
    ]);
    expect(settings.usb).toHaveLength(1);
  });

  it("refuses a fourth drive before marking it, but lets a listed one be chosen again", async () => {
    const three = { usb: [chosen("AAAA0000"), chosen("BBBB0000"), chosen("CCCC0000")] };
    const pc = fakePc([drive("/media/new", "DDDD0000"), drive("/media/b", "bbbb0000", "AGAIN")]);
    expect(await failureOf(addUsbDrive("/media/new", three, pc.host))).toBe("backup.usb_max");
    expect(await failureOf(addUsbDrive("/media/gone", three, pc.host))).toBe("backup.usb_max");
    expect(pc.marked).toEqual([]);

    const again = await addUsbDrive("/media/b", three, pc.host);
    expect(again.usb.map((d) => `${d.serial} ${d.label}`)).toEqual(["AAAA0000 STICK", "CCCC0000 STICK", "BBBB0000 AGAIN"]);
    expect(pc.marked).toEqual(["/media/b"]);
  });

  it.each([
    ["a key passes through", "backup.disk_full", "backup.disk_full"],
    ["any other text is a failed write", "Permission denied (os error 13)", "backup.write_failed"],
  ])("%s", async (_id, text, code) => {
    const { host } = fakePc([drive("/media/a", "1A2B3C4D")], text);
    expect(await failureOf(addUsbDrive("/media/a", { usb: [] }, host))).toBe(code);
  });

  it("removes by serial in any case and leaves the others", () => {
    const s = { usb: [chosen("AAAA0000"), chosen("BBBB0000")] };
    expect(removeUsbDrive("aaaa0000", s).usb.map((d) => d.serial)).toEqual(["BBBB0000"]);
  });
});

describe("drive rows", () => {
  it.each([
    ["plugged in", [drive("/m/1", "aaaa0000")], { present: true, needsRechoose: false }],
    ["absent", [], { present: false, needsRechoose: false }],
    ["formatted: unchosen drive of same label and size", [drive("/m/1", "EEEE0000")], { present: false, needsRechoose: true }],
    ["that drive is itself chosen", [drive("/m/1", "bbbb0000")], { present: false, needsRechoose: false }],
    ["another size", [drive("/m/1", "EEEE0000", "STICK", 999)], { present: false, needsRechoose: false }],
  ])("%s", (_id, present, want) => {
    const rows = usbDriveRows({ usb: [chosen("AAAA0000"), chosen("BBBB0000")] }, present);
    expect(rows[0]).toEqual({ serial: "AAAA0000", label: "STICK", ...want });
  });

  it("finds the chosen drives that are plugged in, in settings order", async () => {
    const drivesCalled = vi.fn();
    const host = {
      ...fakePc([]).host,
      drives: async () => {
        drivesCalled();
        return [drive("/m/1", "bbbb0000"), drive("/m/2", "AAAA0000"), drive("/m/3", "FFFF0000")];
      },
    };
    const settings = { usb: [chosen("AAAA0000"), chosen("CCCC0000"), chosen("BBBB0000")] };
    expect((await presentUsbDrives(settings, host)).map((d) => d.serial)).toEqual(["AAAA0000", "BBBB0000"]);
    expect(await presentUsbDrives({ usb: [] }, host)).toEqual([]);
    expect(drivesCalled).toHaveBeenCalledTimes(1);
    const broken = { ...host, drives: async () => Promise.reject(new HostCommandError("usb_drives", "x")) };
    expect(await presentUsbDrives(settings, broken)).toEqual([]);
  });
});

describe("copying a made backup to a drive", () => {
  function recorder(start: Record<string, UsbDriveState>) {
    const state = { ...start };
    const reports: UsbReport[] = [];
    return {
      state,
      reports,
      deps: (copy: UsbHost["copy"]) => ({
        host: { ...fakePc([]).host, copy },
        now: () => 2_000,
        updateState: (serial: string, update: (old: UsbDriveState | null) => UsbDriveState) => {
          state[serial] = update(state[serial] ?? null);
        },
        report: (r: UsbReport) => reports.push(r),
      }),
    };
  }
  const made = { path: "/home/a/VORN POS Backups/shop.vbk", name: "shop.vbk", size: 4096 };

  it("records and reports a saved copy under the backup's own name", async () => {
    const r = recorder({});
    const copy = vi.fn(async () => ({ path: "/media/x/VORN POS Backups/shop.vbk", size: 4096, sha256: "0".repeat(64) }));
    expect(await copyBackupToUsb(made, chosen("aaaa0000"), r.deps(copy))).toEqual({ status: "saved" });
    expect(copy).toHaveBeenCalledWith({ fromPath: made.path, name: "shop.vbk", descriptor: chosen("aaaa0000") });
    expect(r.state).toEqual({ AAAA0000: { lastOkAt: 2_000, lastName: "shop.vbk", lastTryAt: 2_000, lastError: null } });
    expect(r.reports).toEqual([{ target: "usb", ok: true, fileName: "shop.vbk", size: 4096 }]);
  });

  it.each([
    ["a drive to choose again", "backup.usb_rechoose", "backup.usb_rechoose", "Choose the USB drive again."],
    ["an unknown failure", "disk on fire", "backup.write_failed", "The backup could not be written. Check the folder and try again."],
  ])("keeps the last good copy after %s", async (_id, text, code, shown) => {
    const r = recorder({ AAAA0000: { lastOkAt: 1_000, lastName: "old.vbk", lastTryAt: 1_000, lastError: null } });
    const result = await copyBackupToUsb(made, chosen("AAAA0000"), r.deps(() => Promise.reject(new HostCommandError("backup_copy_to_usb", text))));
    expect(result.status === "failed" && result.error.code).toBe(code);
    expect(r.state.AAAA0000).toEqual({ lastOkAt: 1_000, lastName: "old.vbk", lastTryAt: 2_000, lastError: shown });
    expect(r.reports).toEqual([{ target: "usb", ok: false, code, error: shown }]);
  });
});

describe("arrivals", () => {
  it("passes each well-formed arrival on and stops when asked", async () => {
    let deliver: (payload: unknown) => void = () => {};
    const stopped = vi.fn();
    const listenTo = async (event: string, handler: (p: unknown) => void) => {
      expect(event).toBe("usb-arrived");
      deliver = handler;
      return stopped;
    };
    const seen: string[] = [];
    const stop = await watchUsbArrivals((a) => seen.push(`${a.serial} ${a.letter}`), listenTo);
    deliver({ serial: "1A2B3C4D", letter: "/media/anna/STICK" });
    deliver({ serial: 5 });
    deliver(null);
    expect(seen).toEqual(["1A2B3C4D /media/anna/STICK"]);
    stop();
    expect(stopped).toHaveBeenCalled();
  });

  it("writes to the console when the watch cannot start", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = await watchUsbArrivals(() => {}, () => Promise.reject(new Error("no socket")));
    expect(error).toHaveBeenCalledWith("USB watch could not start", expect.any(Error));
    stop();
    error.mockRestore();
  });
});
