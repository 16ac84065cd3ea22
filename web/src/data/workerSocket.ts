// The connection to the data worker: the WebSocket /worker of the loopback server. Each
// binary message is one MessagePack-encoded protocol message, so byte arrays cross as
// bytes. The invoke key travels as a sub-protocol, as on /events.
import { decode, encode } from "@msgpack/msgpack";
import { hostSession } from "../services/hostSession";
import type { FromWorker, ToWorker } from "./dataClientMessages";

export interface WorkerLinkHandlers {
  message(message: FromWorker): void;
  // The connection is gone for good; called once.
  dead(): void;
}

export interface WorkerLink {
  // Throws when the message cannot be encoded; nothing is sent then.
  send(message: ToWorker): void;
  close(): void;
}

export type WorkerLinkFactory = (handlers: WorkerLinkHandlers) => WorkerLink;

// The part of the browser's WebSocket the link uses; tests hand in their own.
export interface SocketLike {
  binaryType: BinaryType;
  readonly readyState: number;
  onopen: ((ev: Event) => unknown) | null;
  onmessage: ((ev: MessageEvent) => unknown) | null;
  onerror: ((ev: Event) => unknown) | null;
  onclose: ((ev: CloseEvent) => unknown) | null;
  send(data: Uint8Array): void;
  close(): void;
}

export type OpenSocket = (url: string, protocols: string[]) => SocketLike;

const OPEN = 1;

function openBrowserSocket(url: string, protocols: string[]): SocketLike {
  return new WebSocket(url, protocols);
}

function workerUrl(): string {
  return `ws://${window.location.host}/worker`;
}

export interface WorkerSocketOptions {
  openSocket?: OpenSocket;
  url?: string;
  key?: string;
}

export function workerSocket(
  handlers: WorkerLinkHandlers,
  options: WorkerSocketOptions = {},
): WorkerLink {
  const openSocket = options.openSocket ?? openBrowserSocket;
  const key = options.key ?? hostSession().key;
  const ws = openSocket(options.url ?? workerUrl(), ["vorn.v1", `key.${key}`]);
  ws.binaryType = "arraybuffer";
  // Messages written before the socket is open wait here, in order.
  let waiting: Uint8Array[] | null = [];
  let dead = false;

  const die = () => {
    if (dead) return;
    dead = true;
    waiting = null;
    handlers.dead();
  };

  ws.onopen = () => {
    const queued = waiting ?? [];
    waiting = null;
    for (const bytes of queued) ws.send(bytes);
  };
  ws.onmessage = (ev) => {
    if (dead) return;
    let message: FromWorker;
    try {
      if (!(ev.data instanceof ArrayBuffer))
        throw new Error("a text frame on the worker socket");
      message = decode(new Uint8Array(ev.data)) as FromWorker;
    } catch (e) {
      // A message that cannot be read is the worker's fault, not the connection's.
      console.error("data Worker:", e instanceof Error ? e.message : String(e));
      return;
    }
    handlers.message(message);
  };
  ws.onerror = () => die();
  ws.onclose = () => die();

  return {
    send(message) {
      const bytes = encode(message);
      if (dead) return;
      if (waiting) waiting.push(bytes);
      else if (ws.readyState === OPEN) ws.send(bytes);
    },
    close() {
      dead = true;
      waiting = null;
      ws.onopen = ws.onmessage = ws.onerror = ws.onclose = null;
      ws.close();
    },
  };
}
