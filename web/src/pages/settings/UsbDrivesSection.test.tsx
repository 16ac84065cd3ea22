// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { DriveInfo, UsbDescriptor } from "../../services/usbDrives";
import { allByRole, button, click, fakeHost, getByRole, hostFailure, queryByRole, render, until } from "../../../testing/pageKit";
import { sizeText, UsbDrivesSection } from "./UsbDrivesSection";

const MARKER = "0123456789abcdef0123456789abcdef";
const GIB = 1024 ** 3;
const chosen = (serial: string, label: string, size = 8 * GIB): UsbDescriptor => ({ serial, label, size, markerId: MARKER });
const drive = (letter: string, serial: string, label: string, size = 8 * GIB, internal = false): DriveInfo => ({
  letter,
  serial,
  label,
  size,
  free: size / 2,
  internal,
});
const itemTexts = (within: ParentNode) => allByRole("listitem", undefined, within).map((li) => li.textContent);

async function section(usb: UsbDescriptor[]) {
  const saved: { usb: UsbDescriptor[] }[] = [];
  let settings = { usb };
  const onSave = async (next: { usb: UsbDescriptor[] }) => {
    saved.push(next);
    settings = next;
    await rendered.rerender(<UsbDrivesSection settings={settings} onSave={onSave} />);
  };
  const rendered = await render(<UsbDrivesSection settings={settings} onSave={onSave} />);
  return { saved, region: () => getByRole("region", "USB drives") };
}

describe("USB drives section", () => {
  it("shows each chosen drive as plugged in, not plugged in or to be chosen again, and removes one", async () => {
    fakeHost({
      usb_drives: [drive("/media/anna/SHOP", "aaaa0000", "SHOP"), drive("/media/anna/NEW", "EEEE0000", "OLD", 2 * GIB)],
    });
    const s = await section([chosen("AAAA0000", "SHOP"), chosen("BBBB0000", ""), chosen("CCCC0000", "OLD", 2 * GIB)]);
    await until(() =>
      expect(itemTexts(s.region())).toEqual([
        "SHOPPlugged inRemove",
        "USB driveNot plugged inRemove",
        "OLDChoose the USB drive again.Remove",
      ]),
    );
    expect(queryByRole("button", "Add USB drive")).toBeNull();

    await click(button("Remove USB drive"));
    await until(() => expect(s.saved.map((x) => x.usb.map((d) => d.serial))).toEqual([["AAAA0000", "CCCC0000"]]));
    expect(button("Add USB drive")).toBeTruthy();
  });

  it("offers the plugged-in drives not yet chosen and adds the one picked", async () => {
    const host = fakeHost({
      usb_drives: [
        drive("/media/anna/SHOP", "AAAA0000", "SHOP"),
        drive("/media/anna/STICK", "1A2B3C4D", "STICK", 1000),
        drive("/mnt/disk", "3F9C2D1E", "", 500 * GIB, true),
      ],
      usb_choose: (args: { letter: string }) =>
        args.letter === "/media/anna/STICK" ? chosen("1a2b3c4d", "STICK", 1000) : hostFailure("backup.usb_gone"),
    });
    const s = await section([chosen("AAAA0000", "SHOP")]);
    await click(button("Add USB drive"));
    const dialog = () => getByRole("dialog", "Choose a USB drive");
    await until(() =>
      expect(itemTexts(getByRole("list", "Drives", dialog()))).toEqual([
        "STICK (0.1 MB)/media/anna/STICKAdd USB drive",
        "USB drive (500.0 GB)/mnt/diskInternal or external diskAdd USB drive",
      ]),
    );

    // A failure is said in the dialog, which stays open.
    await click(button("Add USB drive", dialog()));
    await until(() => expect(getByRole("alert", undefined, dialog()).textContent).toBe("The USB drive is not plugged in."));
    expect(s.saved).toEqual([]);

    await click(button("Add STICK", dialog()));
    await until(() => expect(queryByRole("dialog", "Choose a USB drive")).toBeNull());
    expect(s.saved).toEqual([{ usb: [chosen("AAAA0000", "SHOP"), chosen("1A2B3C4D", "STICK", 1000)] }]);
    expect(host.calls.filter((c) => c.command === "usb_choose").map((c) => c.args.letter)).toEqual([
      "/mnt/disk",
      "/media/anna/STICK",
    ]);
  });

  it("says so when nothing is chosen and when no drive can be chosen", async () => {
    fakeHost({ usb_drives: [] });
    await section([]);
    expect(getByRole("region", "USB drives").textContent).toContain("No USB drive chosen. Choose up to 3;");
    await click(button("Add USB drive"));
    await until(() => expect(getByRole("dialog", "Choose a USB drive").textContent).toContain("No drive can be chosen."));
  });

  it.each([
    [1_610_612_736, "1.5 GB"],
    [1000, "0.1 MB"],
    [5 * 1024 ** 2, "5.0 MB"],
  ])("writes %d bytes as %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});
