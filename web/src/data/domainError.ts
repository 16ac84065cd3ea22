// A failure the user sees: a dotted message key, an English developer message and an
// optional detail. Rebuilt on the page from the worker's and the host's error records.
export class DomainError extends Error {
  readonly code: string;
  readonly details: unknown;

  constructor(code: string, message?: string, details?: unknown) {
    super(message ?? code);
    this.name = "DomainError";
    this.code = code;
    this.details = details ?? null;
  }
}
