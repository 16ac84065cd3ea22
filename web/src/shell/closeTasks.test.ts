import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLOSE_ANYWAY_AFTER_MS, createCloseTasks, type CloseRunState } from "./closeTasks";

function setup() {
  const destroyed: number[] = [];
  const tasks = createCloseTasks(async () => destroyed.push(destroyed.length + 1));
  const states: CloseRunState[] = [];
  tasks.subscribe((s) => states.push(s));
  return { tasks, destroyed, states };
}

// A job that ends only when the test says so.
function gate() {
  let open!: () => void;
  const done = new Promise<void>((resolve) => (open = resolve));
  return { job: () => done, open };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("close tasks", () => {
  it("run one at a time in registration order, and a failure does not stop the next", async () => {
    const { tasks, states } = setup();
    const ran: string[] = [];
    const second = gate();
    tasks.register("Safety copy", async () => {
      ran.push("Safety copy");
      throw new Error("disk full");
    });
    tasks.register("Backup", async () => {
      ran.push("Backup");
      await second.job();
    });
    const result = tasks.run();
    await vi.advanceTimersByTimeAsync(0);
    expect(ran).toEqual(["Safety copy", "Backup"]);
    expect(tasks.state).toEqual({ active: true, running: "Backup", canCloseAnyway: false });
    second.open();
    expect(await result).toEqual(["Safety copy"]);
    expect(states.map((s) => s.running)).toEqual([null, "Safety copy", "Backup", null]);
    expect(tasks.state).toEqual({ active: false, running: null, canCloseAnyway: false });
  });

  it("offer to close anyway after 30 seconds, and then name the running task and every later one", async () => {
    const { tasks } = setup();
    const ran: string[] = [];
    const hang = gate();
    tasks.register("Fails", async () => {
      throw new Error("x");
    });
    tasks.register("Slow backup", hang.job);
    tasks.register("Never started", async () => void ran.push("late"));
    const result = tasks.run();
    await vi.advanceTimersByTimeAsync(CLOSE_ANYWAY_AFTER_MS - 1);
    expect(tasks.state.canCloseAnyway).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(tasks.state).toEqual({ active: true, running: "Slow backup", canCloseAnyway: true });
    tasks.closeAnyway();
    expect(await result).toEqual(["Fails", "Slow backup", "Never started"]);
    expect(tasks.state.active).toBe(false);
    // The hanging task finishing later starts nothing more and changes nothing.
    hang.open();
    await vi.advanceTimersByTimeAsync(0);
    expect(ran).toEqual([]);
    expect(tasks.state.active).toBe(false);
  });

  it("join a run in progress, run only what was registered when it began, and remove a task once", async () => {
    const { tasks } = setup();
    const ran: string[] = [];
    const first = gate();
    const remove = tasks.register("A", async () => {
      ran.push("A");
      await first.job();
    });
    const removeB = tasks.register("B", async () => void ran.push("B"));
    removeB();
    removeB();
    const one = tasks.run();
    tasks.register("C", async () => void ran.push("C"));
    expect(tasks.run()).toBe(one);
    first.open();
    expect(await one).toEqual([]);
    expect(ran).toEqual(["A"]);
    remove();
    expect(await tasks.run()).toEqual([]);
    expect(ran).toEqual(["A", "C"]);
  });

  it("destroy the window once per close, after the tasks, whatever they did", async () => {
    const { tasks, destroyed } = setup();
    expect(tasks.state.active).toBe(false);
    await tasks.closeMainWindow();
    expect(destroyed).toEqual([1]); // no tasks: at once

    const slow = gate();
    tasks.register("Safety copy", async () => {
      await slow.job();
      throw new Error("copy failed");
    });
    const a = tasks.closeMainWindow();
    const b = tasks.closeMainWindow();
    await vi.advanceTimersByTimeAsync(0);
    expect(destroyed).toEqual([1]);
    slow.open();
    await Promise.all([a, b]);
    expect(destroyed).toEqual([1, 2, 3]);
  });
});
