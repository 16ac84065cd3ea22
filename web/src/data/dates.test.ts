// todayIso follows the local time zone, not UTC.
import { afterEach, expect, it, vi } from "vitest";
import { todayIso, type Clock } from "./dates";

const at = (ms: number): Clock => ({ nowMs: () => ms });

const NEW_YEARS_EVE_UTC_2330 = 1735687800000; // 2024-12-31 23:30 UTC
const LOS_ANGELES_NEW_YEAR = 1735718400000; // 2025-01-01 00:00 PST

afterEach(() => {
  vi.unstubAllEnvs();
});

it.each([
  ["UTC", NEW_YEARS_EVE_UTC_2330, "2024-12-31"],
  ["Pacific/Kiritimati", NEW_YEARS_EVE_UTC_2330, "2025-01-01"],
  ["America/Los_Angeles", LOS_ANGELES_NEW_YEAR - 1, "2024-12-31"],
  ["America/Los_Angeles", LOS_ANGELES_NEW_YEAR, "2025-01-01"],
  ["UTC", -1, "1969-12-31"],
])("in %s at %i it is %s", (zone, ms, date) => {
  vi.stubEnv("TZ", zone);
  expect(todayIso(at(ms))).toBe(date);
});
