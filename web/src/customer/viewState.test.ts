import { describe, expect, it } from "vitest";
import { blockedKey, densityFor, initialView, itemsText, nextTickIn, onAlive, onSaved, onSnapshot, onTick, rootPercent, type ViewState } from "./viewState";

// Applies a message the way the page does: a sign of life, then the message itself.
const snap = (s: ViewState, session: string, seq: number, n: number, now: number) => onSnapshot(onAlive(s, now), session, seq, n, now);

describe("customer view state", () => {
  it("an empty bill waits 10 seconds before idle; lines within the wait cancel it", () => {
    let s = snap(initialView, "a", 1, 3, 0);
    expect(s.view).toBe("bill");
    s = snap(s, "a", 2, 0, 1000);
    expect(s).toMatchObject({ view: "bill", waiting: true, deadline: 11_000 });
    expect(onTick(onAlive(s, 5000), 10_999).view).toBe("bill");
    expect(snap(s, "a", 3, 1, 5000)).toMatchObject({ view: "bill", waiting: false, deadline: null });
    s = onAlive(s, 6000);
    s = onAlive(s, 10_000);
    expect(onTick(s, 11_000)).toMatchObject({ view: "idle", waiting: false, deadline: null });
  });

  it("saved shows thanks for 5 seconds only after a bill", () => {
    expect(onSaved(initialView, 0)).toBe(initialView);
    let s = onSaved(snap(initialView, "a", 1, 2, 0), 100);
    expect(s).toMatchObject({ view: "thanks", deadline: 5100 });
    s = onTick(onAlive(s, 5000), 5100);
    expect(s.view).toBe("idle");
  });

  it("heartbeats keep the page alive without redrawing; silence goes idle and a beat brings the bill back", () => {
    let s = snap(initialView, "a", 5, 2, 0);
    const beat = snap(s, "a", 5, 2, 4000);
    expect(beat.seen).toEqual(s.seen);
    expect(onTick(beat, 9999).silent).toBe(false);
    s = onTick(s, 6000);
    expect(s).toMatchObject({ view: "idle", silent: true });
    expect(nextTickIn(s, 6000)).toBeNull();
    s = snap(s, "a", 5, 2, 7000);
    expect(s).toMatchObject({ view: "bill", silent: false });
  });

  it("a new session is taken at once whatever its seq; an old seq is not", () => {
    let s = snap(initialView, "old", 500, 0, 0);
    expect(snap(s, "old", 499, 4, 10).lines).toBe(0);
    s = snap(s, "new", 1, 4, 20);
    expect(s).toMatchObject({ view: "bill", lines: 4, seen: { session: "new", seq: 1 } });
  });

  it("times the next tick by the earlier of the deadline and silence", () => {
    const s = snap(snap(initialView, "a", 1, 1, 0), "a", 2, 0, 1000);
    expect(nextTickIn(s, 1000)).toBe(6000); // silence at 7000 before the empty bill's 11000
    expect(nextTickIn(onSaved(s, 1000), 1000)).toBe(5000); // thanks end before silence
    expect(nextTickIn(s, 9000)).toBe(0);
    expect(nextTickIn(initialView, 0)).toBeNull();
  });

  it.each([[1, 1], [7, 1], [8, 2], [9, 2], [10, 3], [200, 3]])("%s lines use density %s", (n, level) => {
    expect(densityFor(n).level).toBe(level);
  });

  it("scales the page with its window and blocks reload, zoom and print keys", () => {
    expect(rootPercent(1920, 1080)).toBe(100);
    expect(rootPercent(960, 540)).toBe(50);
    expect(rootPercent(100, 100)).toBe(30);
    expect(rootPercent(9000, 9000)).toBe(220);
    expect(rootPercent(0, 500)).toBe(100);
    const k = (key: string, ctrlKey = false, metaKey = false) => blockedKey({ key, ctrlKey, metaKey });
    expect([k("F5"), k("p", true), k("P", true), k("+", false, true), k("0", true), k("F12")]).toEqual([true, true, true, true, true, true]);
    expect([k("p"), k("a", true), k("Enter")]).toEqual([false, false, false]);
    expect([itemsText(1), itemsText(2), itemsText(1.5), itemsText(0.3333)]).toEqual(["1 item", "2 items", "1.5 items", "0.333 items"]);
  });
});
