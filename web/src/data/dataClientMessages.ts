// The messages between the page and the data worker, and the error record that carries a
// failure across. One message is one plain object; its `kind` selects the shape.
import { DomainError } from "./domainError";

export type OpenChoice = "startEmpty" | "recoverAnyway";

export type ToWorker =
  | { kind: "start" }
  | { kind: "choose"; choice: OpenChoice }
  | { kind: "query"; id: number; name: string; args: unknown }
  | { kind: "command"; id: number; name: string; args: unknown }
  | { kind: "event"; name: string; payload: unknown };

// The database phase as the worker reports it; the data gate shows one screen per phase.
export type PhaseRecord =
  | { phase: "opening" }
  | { phase: "migrating" }
  | { phase: "recovering" }
  | { phase: "newer" }
  | { phase: "damaged" }
  | { phase: "noCopy" }
  | { phase: "storageError"; text: string }
  | { phase: "open"; recoveredFrom: number | null };

export interface ErrorRecord {
  code: string;
  message: string;
  details?: unknown;
}

// A notice the worker raises for the page beyond the protocol (the mirror-failed notice).
export interface WorkerNotice {
  kind: "notice";
  [field: string]: unknown;
}

export type FromWorker =
  | { kind: "manifest"; topics: Record<string, string[]> }
  | { kind: "state"; state: PhaseRecord }
  | { kind: "reply"; id: number; ok: true; value: unknown }
  | { kind: "reply"; id: number; ok: false; error: ErrorRecord }
  | { kind: "changed"; topics: string[] }
  | WorkerNotice;

// Every error record becomes a domain error again on this side, with the same code,
// message and details.
export function errorFromRecord(record: ErrorRecord): DomainError {
  return new DomainError(record.code, record.message, record.details);
}
