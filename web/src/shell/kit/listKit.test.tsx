// @vitest-environment jsdom
import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { alertText, button, click, field, focus, press, render } from "../../../testing/pageKit";
import { ListFrame } from "./ListFrame";
import { emptyFromText, tableBoxHeight } from "./listPieces";
import { readAddressChoice, useDebouncedText, useGrowingLimit, writeAddressChoice } from "./listState";

afterEach(() => {
  vi.useRealTimers();
});

describe("list pieces", () => {
  it.each([
    ["one-row", 1, 10, false, "4.5rem"],
    ["none-still-one", 0, 10, false, "4.5rem"],
    ["capped", 25, 10, false, "24.75rem"],
    ["with-footer", 3, 10, true, "11.25rem"],
  ])("table box height %s", (_id, rows, most, footer, height) => {
    expect(tableBoxHeight(rows, most, footer)).toBe(height);
  });

  it("turns a catalogue text into an empty box only when its condition holds", async () => {
    await render(<div>{emptyFromText("\n  No clients yet \n\nAdd a client\n to start.", true)}</div>);
    expect(document.body.textContent).toBe("No clients yetAdd a client to start.");
    expect(emptyFromText("No clients yet", false)).toBeNull();
  });
});

describe("a list's choice in the address", () => {
  const TABS = ["all", "unpaid", "paid"] as const;
  it.each([
    ["absent", "", "all"],
    ["allowed", "?tab=paid", "paid"],
    ["unknown", "?tab=late", "all"],
    ["twice", "?tab=paid&tab=unpaid", "all"],
  ])("%s", (_id, search, choice) => {
    expect(readAddressChoice(search, "tab", TABS, "all")).toBe(choice);
  });

  it("writes the key, and removes it for the default", () => {
    expect(writeAddressChoice("?q=x", "tab", "paid", "all")).toBe("?q=x&tab=paid");
    expect(writeAddressChoice("?tab=paid", "tab", "all", "all")).toBe("");
  });
});

describe("list state", () => {
  it("follows the typed text 150 ms after the last change, and takes an emptied field at once", async () => {
    vi.useFakeTimers();
    const seen: string[] = [];
    let setTyped!: (t: string) => void;
    function Probe() {
      const [typed, set] = useState("");
      setTyped = set;
      const text = useDebouncedText(typed, { clearAtOnce: true });
      seen.push(text);
      return null;
    }
    await render(<Probe />);
    act(() => setTyped("ab"));
    act(() => vi.advanceTimersByTime(100));
    act(() => setTyped("abc"));
    act(() => vi.advanceTimersByTime(149));
    expect(seen.at(-1)).toBe("");
    act(() => vi.advanceTimersByTime(1));
    expect(seen.at(-1)).toBe("abc");
    act(() => setTyped(""));
    expect(seen.at(-1)).toBe("");
  });

  it("grows the limit by its step up to the maximum and starts again for a new list", async () => {
    let state!: [number, () => void];
    let setKey!: (k: string) => void;
    function Probe() {
      const [key, set] = useState("a");
      setKey = set;
      state = useGrowingLimit(20, key, 50);
      return null;
    }
    await render(<Probe />);
    expect(state[0]).toBe(20);
    act(() => state[1]());
    act(() => state[1]());
    expect(state[0]).toBe(50);
    act(() => setKey("b"));
    expect(state[0]).toBe(20);
  });
});

describe("list frame", () => {
  it("shows the error before the empty box, and the empty box before the content", async () => {
    const retry = vi.fn();
    const page = await render(
      <ListFrame title="Clients" error={{ error: { code: "no.such" }, retry }} empty={{ title: "No clients" }}>
        <p>table</p>
      </ListFrame>,
    );
    expect(alertText()).not.toBeNull();
    expect(document.body.textContent).not.toContain("No clients");
    await click(button("Retry"));
    expect(retry).toHaveBeenCalledOnce();
    page.rerender(<ListFrame title="Clients" empty={{ title: "No clients" }}><p>table</p></ListFrame>);
    expect(document.body.textContent).toContain("No clients");
    expect(document.body.textContent).not.toContain("table");
  });

  it("focuses the search with Ctrl+F and runs the new action with Ctrl+N, also while typing", async () => {
    const onNew = vi.fn();
    await render(
      <ListFrame title="Clients" search="" onSearch={() => undefined} searchPlaceholder="Search clients" onNew={onNew}>
        <input aria-label="Other" />
      </ListFrame>,
    );
    focus(field("Other"));
    press("f", { ctrlKey: true });
    expect(document.activeElement).toBe(field("Search clients"));
    press("n", { ctrlKey: true });
    expect(onNew).toHaveBeenCalledOnce();
  });
});
