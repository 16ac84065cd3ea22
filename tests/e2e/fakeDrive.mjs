// A plain folder that stands in for a plugged-in stick through the mount-table, sysfs,
// /dev/disk and udev roots of test builds (no udev runs here to name a real device). The
// roots go into this process's environment, which the host started next inherits.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function fakeDrive() {
  const base = mkdtempSync(join(tmpdir(), "vorn-e2e-drives-"));
  const stick = join(base, "media", "BACKUPS");
  mkdirSync(stick, { recursive: true });
  mkdirSync(join(base, "sys", "dev", "block"), { recursive: true });
  mkdirSync(join(base, "sys", "block", "sdb", "sdb1"), { recursive: true });
  writeFileSync(join(base, "sys", "block", "sdb", "removable"), "1\n");
  symlinkSync(join(base, "sys", "block", "sdb", "sdb1"), join(base, "sys", "dev", "block", "8:17"));
  mkdirSync(join(base, "dev-disk", "by-uuid"), { recursive: true });
  mkdirSync(join(base, "dev-disk", "by-label"), { recursive: true });
  mkdirSync(join(base, "udev"), { recursive: true });
  symlinkSync("../../sdb1", join(base, "dev-disk", "by-uuid", "1A2B-3C4D"));
  symlinkSync("../../sdb1", join(base, "dev-disk", "by-label", "BACKUPS"));
  const system = "1 0 254:0 / / rw - ext4 /dev/vda rw\n";
  const stickLine = `2 1 8:17 / ${stick} rw,nosuid - vfat /dev/sdb1 rw\n`;
  const table = join(base, "mountinfo");
  writeFileSync(table, system + stickLine);
  process.env.VORN_TEST_MOUNTINFO = table;
  process.env.VORN_TEST_SYSFS = join(base, "sys");
  process.env.VORN_TEST_DEV_DISK = join(base, "dev-disk");
  process.env.VORN_TEST_UDEV_DATA = join(base, "udev");
  return {
    stick,
    unplug: () => writeFileSync(table, system),
    plug: () => writeFileSync(table, system + stickLine),
    // Whether the mount table was read since it was last written: a read after a write moves
    // its access time past the change (relatime), where no reading process touches it.
    readSinceWritten: () => {
      const { atimeMs, mtimeMs } = statSync(table);
      return atimeMs >= mtimeMs;
    },
    // Whether this file system keeps access times at all, tried on a file of its own.
    keepsReadTimes: () => {
      const probe = join(base, "probe");
      writeFileSync(probe, "");
      const written = statSync(probe).mtimeMs;
      for (const end = Date.now() + 20; Date.now() < end; );
      writeFileSync(probe, "x");
      readFileSync(probe);
      const { atimeMs, mtimeMs } = statSync(probe);
      return mtimeMs > written && atimeMs >= mtimeMs;
    },
    remove: () => {
      for (const name of ["VORN_TEST_MOUNTINFO", "VORN_TEST_SYSFS", "VORN_TEST_DEV_DISK", "VORN_TEST_UDEV_DATA"]) delete process.env[name];
      rmSync(base, { recursive: true, force: true });
    },
  };
}
