// Calls host commands through the command bridge: named arguments as JSON, or a raw byte
// body with its parameters in percent-encoded "x-" headers. A failure arrives as one text
// and is thrown as a HostCommandError carrying it. Only the commands this build's host
// serves can be named (hostCommands.generated.ts, made from the host's command lists).
import type { HostCommandName } from "./hostCommands.generated";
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

export function invoke<T = unknown>(command: HostCommandName, args: Record<string, unknown> = {}): Promise<T> {
  return send(command, {
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  }) as Promise<T>;
}

export function invokeRaw<T = unknown>(
  command: HostCommandName,
  body: Uint8Array<ArrayBuffer> | Blob,
  headers: Record<string, string> = {},
): Promise<T> {
  const h: Record<string, string> = { "Content-Type": "application/octet-stream" };
  for (const [name, value] of Object.entries(headers)) h[name] = encodeHeaderValue(value);
  return send(command, { headers: h, body }) as Promise<T>;
}
