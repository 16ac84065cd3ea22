// The page tests' host: answers the command bridge (`POST /ipc/<command>`) by command
// name, as the test sets it, and keeps every call. Pages reach it through the real
// hostCommands client: the test window gets a session key as a window the host opens
// does, and `fetch` is replaced for the test (the kit puts it back after each test).
import { vi } from "vitest";
import type { HostCommandName } from "../src/services/hostCommands";
import { connectHost } from "../src/services/hostSession";

// The one failure text the host answers instead of a value.
export class HostFailure {
  constructor(readonly text: string) {}
}

export const hostFailure = (text: string) => new HostFailure(text);

// An answer is a value (bytes for a byte answer), a HostFailure, or a function of the
// call's arguments giving either.
export type HostAnswers = { [Name in HostCommandName]?: unknown };

export interface HostCall {
  command: HostCommandName;
  // The named arguments; for a raw body, its "x-" parameters and the bytes as `body`.
  args: Record<string, unknown>;
}

export interface FakeHost {
  readonly calls: HostCall[];
  answer(command: HostCommandName, answer: unknown): void;
}

async function argsOf(init: RequestInit | undefined): Promise<Record<string, unknown>> {
  const headers = new Headers(init?.headers);
  if (headers.get("Content-Type")?.startsWith("application/json")) {
    return JSON.parse(String(init?.body ?? "{}")) as Record<string, unknown>;
  }
  const args: Record<string, unknown> = { body: init?.body };
  headers.forEach((value, name) => {
    if (name.startsWith("x-")) args[name] = decodeURIComponent(value);
  });
  return args;
}

export function fakeHost(answers: HostAnswers = {}): FakeHost {
  const current: HostAnswers = { ...answers };
  const calls: HostCall[] = [];
  window.__VORN__ = { key: "test-key", label: "main" };
  void connectHost();
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    if (!String(url).startsWith("/ipc/")) return new Response("", { status: 404 });
    const command = decodeURIComponent(String(url).slice("/ipc/".length)) as HostCommandName;
    calls.push({ command, args: await argsOf(init) });
    // A command the test gave no answer is unknown, as a command this build lacks.
    if (!Object.hasOwn(current, command)) return new Response(command, { status: 404 });
    const args = calls[calls.length - 1].args;
    const given = current[command];
    const value = typeof given === "function" ? (given as (a: Record<string, unknown>) => unknown)(args) : given;
    if (value instanceof HostFailure) return new Response(value.text, { status: 400 });
    if (value instanceof Uint8Array) {
      return new Response(new Uint8Array(value), { headers: { "Content-Type": "application/octet-stream" } });
    }
    return new Response(JSON.stringify(value ?? null), { headers: { "Content-Type": "application/json" } });
  });
  return {
    calls,
    answer(command, answer) {
      current[command] = answer;
    },
  };
}
