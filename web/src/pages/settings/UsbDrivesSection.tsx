// The "USB drives" section of the backup settings: the chosen drives with whether each is
// plugged in or must be chosen again, removing one, and the dialog that chooses a plugged-in
// drive (at most 3). The section saves the settings through `onSave`; the host is asked for
// the plugged-in drives when the section opens and when the dialog opens.
import { useCallback, useEffect, useState } from "react";
import { Dialog } from "../../shell/kit/Dialog";
import { messageText } from "../../strings/messages";
import {
  addUsbDrive,
  removeUsbDrive,
  usbDriveRows,
  usbFailure,
  usbHost,
  USB_MAX,
  type DriveInfo,
  type UsbDescriptor,
  type UsbHost,
} from "../../services/usbDrives";

type WithUsb = { usb: UsbDescriptor[] };

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

// 1 GiB and above in GB with one decimal; below in MB with one decimal, at least 0.1.
export function sizeText(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)} GB`;
  return `${Math.max(0.1, bytes / MIB).toFixed(1)} MB`;
}

const nameOf = (label: string) => label || "USB drive";

export function UsbDrivesSection<S extends WithUsb>(p: {
  settings: S;
  onSave: (next: S) => Promise<void>;
  host?: UsbHost;
}) {
  const host = p.host ?? usbHost;
  const [present, setPresent] = useState<DriveInfo[]>([]);
  const [choosing, setChoosing] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const look = useCallback(async () => {
    try {
      setPresent(await host.drives());
    } catch {
      setPresent([]);
    }
  }, [host]);
  useEffect(() => void look(), [look]);

  const rows = usbDriveRows(p.settings, present);
  const remove = async (serial: string) => {
    setProblem(null);
    try {
      await p.onSave(removeUsbDrive(serial, p.settings));
    } catch (e) {
      setProblem(messageText(usbFailure(e).code));
    }
  };

  return (
    <section aria-labelledby="usb-drives-title" className="flex flex-col gap-2">
      <h2 id="usb-drives-title" className="text-base font-semibold">
        USB drives
      </h2>
      {rows.length === 0 ? (
        <p className="text-sm text-muted">
          No USB drive chosen. Choose up to 3; a copy of the day's backup goes to each one that is plugged in.
        </p>
      ) : (
        <ul className="flex flex-col divide-y divide-line rounded border border-line">
          {rows.map((r) => (
            <li key={r.serial} className="flex items-center gap-3 px-3 py-2">
              <span className="grow text-sm font-medium">{nameOf(r.label)}</span>
              <span className={`text-sm ${r.needsRechoose ? "text-danger" : "text-muted"}`}>
                {r.needsRechoose ? "Choose the USB drive again." : r.present ? "Plugged in" : "Not plugged in"}
              </span>
              <button
                type="button"
                className="btn btn-sm"
                aria-label={`Remove ${nameOf(r.label)}`}
                onClick={() => void remove(r.serial)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      {problem && (
        <p role="alert" className="text-sm text-danger">
          {problem}
        </p>
      )}
      {p.settings.usb.length < USB_MAX && (
        <div>
          <button
            type="button"
            className="btn"
            onClick={() => {
              setProblem(null);
              setChoosing(true);
            }}
          >
            Add USB drive
          </button>
        </div>
      )}
      <ChooseUsbDialog
        open={choosing}
        settings={p.settings}
        host={host}
        onClose={() => {
          setChoosing(false);
          void look();
        }}
        onChosen={async (next) => {
          await p.onSave(next);
          setChoosing(false);
          void look();
        }}
      />
    </section>
  );
}

function ChooseUsbDialog<S extends WithUsb>(p: {
  open: boolean;
  settings: S;
  host: UsbHost;
  onClose: () => void;
  onChosen: (next: S) => Promise<void>;
}) {
  const [drives, setDrives] = useState<DriveInfo[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const { open, host } = p;

  useEffect(() => {
    if (!open) return;
    setDrives(null);
    setProblem(null);
    let live = true;
    host.drives().then(
      (list) => live && setDrives(list),
      (e: unknown) => {
        if (!live) return;
        setDrives([]);
        setProblem(messageText(usbFailure(e).code));
      },
    );
    return () => {
      live = false;
    };
  }, [open, host]);

  const chosen = new Set(p.settings.usb.map((d) => d.serial.toUpperCase()));
  const offered = (drives ?? []).filter((d) => !chosen.has(d.serial.toUpperCase()));

  const add = async (letter: string) => {
    setBusy(true);
    setProblem(null);
    try {
      await p.onChosen(await addUsbDrive(letter, p.settings, host));
    } catch (e) {
      setProblem(messageText(usbFailure(e).code));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={p.open}
      title="Choose a USB drive"
      text="A folder VORN POS Backups and a marker file are made on the drive. Nothing else on it is touched."
      onClose={p.onClose}
      busy={busy}
      footer={
        <button type="button" className="btn" disabled={busy} onClick={p.onClose}>
          Close
        </button>
      }
    >
      {drives !== null && offered.length === 0 && (
        <div className="flex flex-col gap-1 text-sm">
          <p className="font-medium">No drive can be chosen.</p>
          <p className="text-muted">
            USB sticks and external or internal disks are listed, never the disk the system runs from or the one
            that holds your backup folder. Plug the drive in and open this list again.
          </p>
        </div>
      )}
      {offered.length > 0 && (
        <ul aria-label="Drives" className="flex flex-col divide-y divide-line rounded border border-line">
          {offered.map((d) => (
            <li key={d.letter} className="flex items-center gap-3 px-3 py-2">
              <div className="flex min-w-0 grow flex-col">
                <span className="truncate text-sm font-medium">
                  {nameOf(d.label)} ({sizeText(d.size)})
                </span>
                {/* Where it is mounted: long on Linux, so on a line of its own under the name. */}
                <span className="truncate text-xs text-muted" title={d.letter}>
                  {d.letter}
                </span>
                {d.internal && <span className="text-xs text-muted">Internal or external disk</span>}
              </div>
              <button
                type="button"
                className="btn-primary btn-sm shrink-0 whitespace-nowrap"
                disabled={busy}
                aria-label={`Add ${nameOf(d.label)}`}
                onClick={() => void add(d.letter)}
              >
                Add USB drive
              </button>
            </li>
          ))}
        </ul>
      )}
      {problem && (
        <p role="alert" className="text-sm text-danger">
          {problem}
        </p>
      )}
    </Dialog>
  );
}
