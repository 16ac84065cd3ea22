// Close tasks: named jobs that run before the main window goes away (the last safety copy,
// a due backup). Closing the main window runs them one after another in the order they
// were registered, lets the user stop waiting after 30 seconds, and then destroys the
// window whatever the tasks did.
import { invoke } from "../services/hostCommands";

export interface CloseRunState {
  active: boolean;
  running: string | null;
  canCloseAnyway: boolean;
}

export const CLOSE_ANYWAY_AFTER_MS = 30_000;

const IDLE: CloseRunState = { active: false, running: null, canCloseAnyway: false };

interface Entry {
  name: string;
  run: () => Promise<unknown>;
}

export interface CloseTasks {
  register(name: string, run: () => Promise<unknown>): () => void;
  // The names of the tasks that failed, then those that did not finish.
  run(): Promise<string[]>;
  closeAnyway(): void;
  readonly state: CloseRunState;
  subscribe(listener: (state: CloseRunState) => void): () => void;
  // Runs the close tasks, then destroys the main window (once per call).
  closeMainWindow(): Promise<void>;
}

export function createCloseTasks(destroyWindow: () => Promise<unknown>): CloseTasks {
  let registry: Entry[] = [];
  let state = IDLE;
  let current: Promise<string[]> | null = null;
  let stopWaiting: (() => void) | null = null;
  const listeners = new Set<(state: CloseRunState) => void>();

  const setState = (next: CloseRunState) => {
    state = next;
    for (const listener of [...listeners]) listener(next);
  };

  const run = (): Promise<string[]> => {
    if (current) return current;
    const tasks = [...registry];
    setState({ active: true, running: null, canCloseAnyway: false });
    const timer = setTimeout(() => setState({ ...state, canCloseAnyway: true }), CLOSE_ANYWAY_AFTER_MS);
    const failed: string[] = [];
    let next = 0;
    let ended = false;
    const waitedOut = new Promise<void>((resolve) => (stopWaiting = resolve));
    const work = (async () => {
      for (; next < tasks.length; next++) {
        if (ended) return;
        const task = tasks[next];
        setState({ ...state, running: task.name });
        try {
          await task.run();
        } catch {
          if (!ended) failed.push(task.name);
        }
      }
    })();
    current = Promise.race([work, waitedOut]).then(() => {
      ended = true;
      clearTimeout(timer);
      stopWaiting = null;
      current = null;
      const result = [...failed, ...tasks.slice(next).map((t) => t.name)];
      setState(IDLE);
      return result;
    });
    return current;
  };

  return {
    register(name, job) {
      const entry: Entry = { name, run: job };
      registry = [...registry, entry];
      return () => {
        registry = registry.filter((e) => e !== entry);
      };
    },
    run,
    closeAnyway() {
      stopWaiting?.();
    },
    get state() {
      return state;
    },
    subscribe(listener) {
      const entry = (s: CloseRunState) => listener(s);
      listeners.add(entry);
      return () => listeners.delete(entry);
    },
    async closeMainWindow() {
      await run();
      try {
        await destroyWindow();
      } catch (e) {
        console.error("The main window could not be closed:", e);
      }
    },
  };
}

// The page's one set of close tasks; the host destroys the window that asks.
export const closeTasks: CloseTasks = createCloseTasks(() => invoke("plugin:window|destroy"));

export const registerCloseTask = closeTasks.register;
export const runCloseTasks = closeTasks.run;
export const closeAnyway = closeTasks.closeAnyway;
export const closeMainWindow = closeTasks.closeMainWindow;
