import { describe, expect, it } from "vitest";
import { lockMinutes, pinFormError } from "./appLock";

describe("app lock form rules", () => {
  it.each([
    ["old PIN first when on", true, "", "", "", "lock.old_required"],
    ["empty PIN", false, "", "", "", "lock.pin_required"],
    ["two digits", false, "", "12", "12", "lock.pin_length"],
    ["seven digits", false, "", "1234567", "1234567", "lock.pin_length"],
    ["letters", false, "", "12a", "12a", "lock.pin_length"],
    ["no confirmation", false, "", "123", "", "lock.confirm_required"],
    ["different", false, "", "123", "124", "lock.pin_mismatch"],
    ["three digits", false, "", "123", "123", null],
    ["change", true, "999", "123456", "123456", null],
  ] as const)("%s", (_id, on, oldPin, pin, confirm, expected) => {
    expect(pinFormError(on, oldPin, pin, confirm)).toBe(expected);
  });

  it("rounds the minutes left up, never below one", () => {
    expect(lockMinutes(300_000)).toBe(5);
    expect(lockMinutes(240_001)).toBe(5);
    expect(lockMinutes(1)).toBe(1);
    expect(lockMinutes(0)).toBe(1);
  });
});
