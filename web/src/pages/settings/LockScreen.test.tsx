// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { alertText, fakeHost, field, render, settle, type } from "../../../testing/pageKit";
import type { VerifyOutcome } from "../../services/appLock";
import { LockScreen } from "./LockScreen";

describe("lock screen", () => {
  it("submits at the PIN's length, says a wrong PIN, then counts a lockout down in minutes", async () => {
    // The host's answers to the PINs typed, in order.
    const answers: VerifyOutcome[] = [
      { ok: false, reason: "wrong", attemptsLeft: 4 },
      { ok: false, reason: "locked", retryInMs: 240_001 },
    ];
    const host = fakeHost({ app_lock_verify: () => answers.shift() ?? { ok: true } });
    const typed = () => host.calls.filter((c) => c.command === "app_lock_verify").map((c) => c.args.pin);
    let unlocked = 0;
    await render(
      <LockScreen state={{ enabled: true, hint: "", pinLength: 4, locked: true }} onUnlocked={() => unlocked++} />,
    );
    const pin = field("PIN");
    type(pin, "1a23");
    await settle(10);
    expect(typed()).toEqual([]);
    type(pin, "1234");
    await settle(10);
    expect(typed()).toEqual(["1234"]);
    expect(alertText()).toBe("Incorrect PIN");
    expect(pin.value).toBe("");

    type(pin, "4321");
    await settle(10);
    expect(alertText()).toBe("Too many wrong PINs. Try again in 5 min.");
    expect(pin.disabled).toBe(true);
    expect(unlocked).toBe(0);
  });
});
