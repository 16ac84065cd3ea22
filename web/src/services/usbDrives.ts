// Removable drives as backup targets, as the pages and the backup scheduler use them: the
// host's drive commands, choosing a drive into the backup settings and taking it out, the
// rows of the drive list, the chosen drives that are plugged in, one copy of a made backup
// to one drive with its state and report, and the arrivals of marked drives.
//
// A drive is named by its descriptor, never by where it is mounted today. The settings are
// saved by the caller; nothing here stores anything but through the state updater it is given.
import { DomainError } from "../data/domainError";
import { messageText } from "../strings/messages";
import { HostCommandError, invoke } from "./hostCommands";
import type { BackupEntry, CopiedBackup, DriveDescriptor, DriveInfo, UsbCopyRequest } from "./hostCommands.generated";
import { listen } from "./hostEvents";

export const USB_MAX = 3;
const LABEL_MAX = 60;

// A mounted drive as the host lists it (`letter` is where it is mounted), and a chosen drive
// as the settings keep it.
export type { DriveInfo } from "./hostCommands.generated";
export type UsbDescriptor = DriveDescriptor;

export type UsbDriveRow = { serial: string; label: string; present: boolean; needsRechoose: boolean };

export type UsbCopyResult = { status: "saved" } | { status: "failed"; error: DomainError };

export type UsbDriveState = {
  lastOkAt: number | null;
  lastName: string | null;
  lastTryAt: number | null;
  lastError: string | null;
};

export type UsbReport =
  | { target: "usb"; ok: true; fileName: string; size: number }
  | { target: "usb"; ok: false; code: string; error: string };

export type MadeBackup = { path: string; name: string; size: number };

// The host's drive commands. A failure whose text is a message key becomes that key's
// DomainError; any other text becomes "backup.write_failed".
export type UsbHost = {
  drives(): Promise<DriveInfo[]>;
  choose(letter: string): Promise<UsbDescriptor>;
  copy(args: UsbCopyRequest): Promise<CopiedBackup>;
  list(descriptor: UsbDescriptor): Promise<BackupEntry[]>;
  read(descriptor: UsbDescriptor, name: string): Promise<Uint8Array>;
};

const KEY = /^[a-z_]+\.[a-z_]+$/;

export function usbFailure(failure: unknown): DomainError {
  if (failure instanceof DomainError) return failure;
  const text = failure instanceof HostCommandError ? failure.text : null;
  return new DomainError(text !== null && KEY.test(text) ? text : "backup.write_failed");
}

async function hostCall<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (e) {
    throw usbFailure(e);
  }
}

export const usbHost: UsbHost = {
  drives: () => hostCall(() => invoke("usb_drives")),
  choose: (letter) => hostCall(() => invoke("usb_choose", { letter })),
  copy: (args) => hostCall(() => invoke("backup_copy_to_usb", { args })),
  list: (descriptor) => hostCall(() => invoke("usb_list", { descriptor })),
  read: (descriptor, name) => hostCall(() => invoke("usb_read", { descriptor, name })),
};

type WithUsb = { usb: UsbDescriptor[] };

const upper = (s: string) => s.toUpperCase();

// Chooses the drive mounted at `letter` and puts it at the end of the chosen drives (an entry
// of the same serial is replaced). With three drives chosen only one of them may be chosen
// again (a stick whose marker was lost); any other drive is refused before it is marked.
export async function addUsbDrive<S extends WithUsb>(letter: string, settings: S, host: UsbHost = usbHost): Promise<S> {
  const chosen = new Set(settings.usb.map((d) => upper(d.serial)));
  const full = settings.usb.length >= USB_MAX;
  if (full) {
    const drive = (await hostCall(() => host.drives())).find((d) => d.letter === letter);
    if (!drive || !chosen.has(upper(drive.serial))) throw new DomainError("backup.usb_max");
  }
  const answer = await hostCall(() => host.choose(letter));
  const serial = upper(answer.serial);
  if (full && !chosen.has(serial)) throw new DomainError("backup.usb_max");
  const descriptor: UsbDescriptor = {
    serial,
    label: [...answer.label].slice(0, LABEL_MAX).join(""),
    size: answer.size,
    markerId: answer.markerId,
  };
  return { ...settings, usb: [...settings.usb.filter((d) => upper(d.serial) !== serial), descriptor] };
}

// Takes a drive out of the list; its folder, backups and marker stay on it.
export function removeUsbDrive<S extends WithUsb>(serial: string, settings: S): S {
  return { ...settings, usb: settings.usb.filter((d) => upper(d.serial) !== upper(serial)) };
}

// One row per chosen drive. A chosen drive that is absent while an unchosen drive of the same
// label and size is plugged in was most likely formatted (new serial, marker lost): it must be
// chosen again.
export function usbDriveRows(settings: WithUsb, present: DriveInfo[]): UsbDriveRow[] {
  const chosen = new Set(settings.usb.map((d) => upper(d.serial)));
  return settings.usb.map((d) => {
    const isPresent = present.some((p) => upper(p.serial) === upper(d.serial));
    const needsRechoose =
      !isPresent && present.some((p) => p.label === d.label && p.size === d.size && !chosen.has(upper(p.serial)));
    return { serial: d.serial, label: d.label, present: isPresent, needsRechoose };
  });
}

// The chosen drives that are plugged in, in settings order; only the serial is compared here,
// the host compares the marker when it copies. A failed listing counts as none plugged in.
export async function presentUsbDrives(settings: WithUsb, host: UsbHost = usbHost): Promise<UsbDescriptor[]> {
  if (settings.usb.length === 0) return [];
  let drives: DriveInfo[];
  try {
    drives = await host.drives();
  } catch {
    return [];
  }
  const present = new Set(drives.map((d) => upper(d.serial)));
  return settings.usb.filter((d) => present.has(upper(d.serial)));
}

export type UsbCopyDeps = {
  host?: UsbHost;
  now: () => number;
  // Replaces the drive's state entry (null: it has none yet) and saves the state.
  updateState: (serial: string, update: (old: UsbDriveState | null) => UsbDriveState) => Promise<void> | void;
  report: (report: UsbReport) => void;
};

// Copies one made backup to one chosen drive under the backup's own name, records the attempt
// in the drive's state and reports it. A failure raises no notice: it shows on the drive's card.
export async function copyBackupToUsb(
  made: MadeBackup,
  descriptor: UsbDescriptor,
  deps: UsbCopyDeps,
): Promise<UsbCopyResult> {
  const t = deps.now();
  const serial = upper(descriptor.serial);
  try {
    await (deps.host ?? usbHost).copy({ fromPath: made.path, name: made.name, descriptor });
  } catch (e) {
    const error = usbFailure(e);
    const text = messageText(error.code);
    await deps.updateState(serial, (old) => ({
      lastOkAt: old?.lastOkAt ?? null,
      lastName: old?.lastName ?? null,
      lastTryAt: t,
      lastError: text,
    }));
    deps.report({ target: "usb", ok: false, code: error.code, error: text });
    return { status: "failed", error };
  }
  await deps.updateState(serial, () => ({ lastOkAt: t, lastName: made.name, lastTryAt: t, lastError: null }));
  deps.report({ target: "usb", ok: true, fileName: made.name, size: made.size });
  return { status: "saved" };
}

export type UsbArrival = { serial: string; letter: string };

// Passes each "usb-arrived" of the host to `onArrived`; answers the function that stops
// listening. A watch that cannot start is written to the console and answers a no-op.
export async function watchUsbArrivals(
  onArrived: (arrival: UsbArrival) => void,
  listenTo: typeof listen = listen,
): Promise<() => void> {
  try {
    return await listenTo("usb-arrived", (payload) => {
      const p = payload as Partial<UsbArrival> | null;
      if (p && typeof p.serial === "string" && typeof p.letter === "string")
        onArrived({ serial: p.serial, letter: p.letter });
    });
  } catch (e) {
    console.error("USB watch could not start", e);
    return () => {};
  }
}

// The drive operations the backup page is offered, over the host's commands.
export type UsbService = {
  present: () => Promise<DriveInfo[]>;
  add: <S extends WithUsb>(letter: string, settings: S) => Promise<S>;
  remove: <S extends WithUsb>(serial: string, settings: S) => S;
  list: (descriptor: UsbDescriptor) => Promise<BackupEntry[]>;
};

export function usbService(host: UsbHost = usbHost): UsbService {
  return {
    present: () => host.drives(),
    add: (letter, settings) => addUsbDrive(letter, settings, host),
    remove: removeUsbDrive,
    list: (descriptor) => host.list(descriptor),
  };
}
