// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { allByRole, button, click, field, getByRole, queryByRole, render, type } from "../../../testing/pageKit";
import { resetSharedTimeFilter, useSharedTimeFilter, useTimeFilter, type TimeFilter } from "./timeFilter";
import { customCalendarMonths, TimeFilterControl } from "./TimeFilterControl";

let seen: TimeFilter | null = null;

function Own({ start }: { start?: Parameters<typeof useTimeFilter>[0] }) {
  const filter = useTimeFilter(start);
  seen = filter;
  return <TimeFilterControl filter={filter} />;
}

function Shared({ name }: { name: string }) {
  return (
    <section aria-label={name}>
      <TimeFilterControl filter={useSharedTimeFilter()} />
    </section>
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 2, 12, 10, 0));
  seen = null;
});
afterEach(() => vi.useRealTimers());

const shownText = () => document.body.textContent ?? "";

// A day of the calendar in the custom range's panel section `which`.
function day(which: "From" | "To", n: number): HTMLElement {
  const section = getByRole("region", which);
  const found = allByRole("button", undefined, section).filter((b) => b.closest('[role="gridcell"]') && b.textContent === String(n));
  if (found.length !== 1) throw new Error(`day ${n} of ${which}: ${found.length} found`);
  return found[0];
}

describe("the time filter control", () => {
  it("shows every day without period buttons, then steps a chosen kind both ways", async () => {
    await render(<Own />);
    expect(field("Time").value).toBe("all");
    expect(shownText()).toContain("Showing All Time Details");
    expect(queryByRole("button", "Previous period")).toBeNull();

    type(field("Time"), "monthly");
    expect(shownText()).toContain("Mar 2025");
    await click(button("Previous period"));
    await click(button("Previous period"));
    expect(shownText()).toContain("Jan 2025");
    await click(button("Next period"));
    expect(seen!.range).toMatchObject({ from: "2025-02-01", to: "2025-02-28" });
    expect([...field("Time").options].map((o) => o.textContent)).toEqual([
      "All Time", "Financial Year", "Yearly", "Quarterly", "Monthly", "Weekly", "Custom",
      "Today", "Yesterday", "Last 7 Days", "Last 30 Days", "Last Month",
    ]);
  });

  it("sets a custom range only on Apply, with both days chosen, the earlier first", async () => {
    await render(<Own start={{ kind: "weekly" }} />);
    type(field("Time"), "custom");
    const panel = getByRole("dialog", "Custom range");
    expect(button("Apply", panel).disabled).toBe(true);
    await click(day("From", 20));
    expect(button("Apply", panel).disabled).toBe(true);
    await click(day("To", 4));
    await click(button("Apply", panel));
    expect(queryByRole("dialog", "Custom range")).toBeNull();
    expect(seen!.range).toMatchObject({ kind: "custom", from: "2025-03-04", to: "2025-03-20" });
    expect(field("Time").value).toBe("custom");
    expect(shownText()).toContain("04-03-2025 - 20-03-2025");
    expect(button("Previous period").disabled).toBe(true);
  });

  it("keeps the range as it was on Cancel", async () => {
    await render(<Own start={{ kind: "weekly" }} />);
    type(field("Time"), "custom");
    await click(day("From", 3));
    await click(day("To", 5));
    await click(button("Cancel", getByRole("dialog", "Custom range")));
    expect(queryByRole("dialog", "Custom range")).toBeNull();
    expect(field("Time").value).toBe("weekly");
    expect(seen!.range).toMatchObject({ kind: "weekly", from: "2025-03-10", to: "2025-03-16" });
  });

  it("opens each empty calendar on the other's month", () => {
    expect(customCalendarMonths(null, "2024-07-09", "2025-03-12")).toEqual({ from: "2024-07-09", to: "2024-07-09" });
    expect(customCalendarMonths("2024-01-02", null, "2025-03-12")).toEqual({ from: "2024-01-02", to: "2024-01-02" });
    expect(customCalendarMonths(null, null, "2025-03-12")).toEqual({ from: "2025-03-12", to: "2025-03-12" });
  });

  it("shows the one shared selection on every screen that uses it", async () => {
    resetSharedTimeFilter("2025-03-12");
    await render(
      <>
        <Shared name="Sales report" />
        <Shared name="Dashboard" />
      </>,
    );
    type(field("Time", getByRole("region", "Sales report")), "quarterly");
    await click(button("Next period", getByRole("region", "Sales report")));
    expect(field("Time", getByRole("region", "Dashboard")).value).toBe("quarterly");
    expect(getByRole("region", "Dashboard").textContent).toContain("Apr 2025 - Jun 2025");
    resetSharedTimeFilter("2025-03-12");
  });
});
