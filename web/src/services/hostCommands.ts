// Calls host commands through the command bridge: named arguments as JSON, or a raw byte
// body with its parameters in percent-encoded "x-" headers. A failure arrives as one text
// and is thrown as a HostCommandError carrying it. Only the commands this build's host
// serves can be named (hostCommands.generated.ts, made from the host's command lists).
import type { HostCommandName, HostCommandShapes, HostRawCommandShapes } from "./hostCommands.generated";
import { hostSession } from "./hostSession";

export type { HostCommandName } from "./hostCommands.generated";

export class HostCommandError extends Error {
  constructor(
    readonly command: HostCommandName,
    readonly text: string,
  ) {
    super(text);
    this.name = "HostCommandError";
  }
}

// Encodes a header value so that any text survives: every byte that is not an unreserved
// character becomes "%" and two hexadecimal digits.
export function encodeHeaderValue(value: string): string {
  const bytes = new TextEncoder().encode(value);
  let out = "";
  for (const b of bytes) {
    const c = String.fromCharCode(b);
    out += /[A-Za-z0-9\-._~]/.test(c) ? c : "%" + b.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

async function send(command: HostCommandName, init: RequestInit): Promise<unknown> {
  const { key } = hostSession();
  const headers = new Headers(init.headers);
  headers.set("Authorization", `Bearer ${key}`);
  const res = await fetch(`/ipc/${encodeURIComponent(command)}`, { ...init, method: "POST", headers });
  if (!res.ok) throw new HostCommandError(command, await res.text());
  const type = res.headers.get("Content-Type") ?? "";
  if (type.startsWith("application/json")) return res.json();
  return new Uint8Array(await res.arrayBuffer());
}

// What a declared command takes and answers (HostCommandShapes and HostRawCommandShapes, from
// the commands' declarations): invoke and invokeRaw take a declared command's arguments or
// headers and give its answer typed; a misspelt or missing field fails the type check. The
// second form of each is for commands not declared yet.
export type DeclaredHostCommand = keyof HostCommandShapes;
export type DeclaredRawHostCommand = keyof HostRawCommandShapes;
export type HostArgsOf<N extends DeclaredHostCommand> = HostCommandShapes[N]["args"];
export type HostAnswerOf<N extends DeclaredHostCommand> = HostCommandShapes[N]["answer"];
export type HostHeadersOf<N extends DeclaredRawHostCommand> = HostRawCommandShapes[N]["headers"];
export type HostRawAnswerOf<N extends DeclaredRawHostCommand> = HostRawCommandShapes[N]["answer"];
export type UndeclaredHostCommand = Exclude<HostCommandName, DeclaredHostCommand | DeclaredRawHostCommand>;
// Arguments a command can do without may be left out of the call.
type ArgsParameter<A> = Record<string, never> extends A ? [args?: A] : [args: A];

export function invoke<N extends DeclaredHostCommand>(command: N, ...args: ArgsParameter<HostArgsOf<N>>): Promise<HostAnswerOf<N>>;
export function invoke<T = unknown>(command: UndeclaredHostCommand, args?: Record<string, unknown>): Promise<T>;
export function invoke(command: HostCommandName, args: object = {}): Promise<unknown> {
  return send(command, {
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
}

export function invokeRaw<N extends DeclaredRawHostCommand>(
  command: N,
  body: Uint8Array<ArrayBuffer> | Blob,
  headers: HostHeadersOf<N>,
): Promise<HostRawAnswerOf<N>>;
export function invokeRaw<T = unknown>(
  command: UndeclaredHostCommand,
  body: Uint8Array<ArrayBuffer> | Blob,
  headers?: Record<string, string>,
): Promise<T>;
export function invokeRaw(
  command: HostCommandName,
  body: Uint8Array<ArrayBuffer> | Blob,
  headers: Record<string, string | number | boolean | undefined> = {},
): Promise<unknown> {
  const h: Record<string, string> = { "Content-Type": "application/octet-stream" };
  for (const [name, value] of Object.entries(headers)) {
    if (value === undefined) continue;
    // A flag travels as "1" or "0", a number in decimal digits.
    const text = typeof value === "boolean" ? (value ? "1" : "0") : String(value);
    h[name] = encodeHeaderValue(text);
  }
  return send(command, { headers: h, body });
}
