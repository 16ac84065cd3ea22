// Events between the host and the windows, over the WebSocket /events. The invoke key
// travels as a sub-protocol ("key.<key>" beside "vorn.v1"), since a page's WebSocket can
// send no other header.
import { hostSession } from "./hostSession";

type Handler = (payload: unknown) => void;

let socket: WebSocket | null = null;
let ready: Promise<WebSocket> | null = null;
const handlers = new Map<string, Set<Handler>>();

function open(): Promise<WebSocket> {
  if (ready) return ready;
  ready = new Promise((resolve, reject) => {
    const url = `ws://${window.location.host}/events`;
    const ws = new WebSocket(url, ["vorn.v1", `key.${hostSession().key}`]);
    ws.onopen = () => {
      socket = ws;
      for (const name of handlers.keys()) ws.send(JSON.stringify({ op: "listen", event: name }));
      resolve(ws);
    };
    ws.onerror = () => reject(new Error("The host's event channel could not be opened."));
    ws.onclose = () => {
      socket = null;
      ready = null;
    };
    ws.onmessage = (m) => {
      const msg = JSON.parse(String(m.data)) as { event?: string; payload?: unknown; error?: string };
      if (msg.error) {
        console.error(msg.error);
        return;
      }
      if (msg.event) handlers.get(msg.event)?.forEach((h) => h(msg.payload));
    };
  });
  return ready;
}

export async function listen(event: string, handler: Handler): Promise<() => void> {
  let set = handlers.get(event);
  const first = !set;
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  const ws = await open();
  if (first) ws.send(JSON.stringify({ op: "listen", event }));
  return () => {
    set!.delete(handler);
    if (set!.size === 0) {
      handlers.delete(event);
      socket?.send(JSON.stringify({ op: "unlisten", event }));
    }
  };
}

export async function emitTo(target: string, event: string, payload: unknown): Promise<void> {
  const ws = await open();
  ws.send(JSON.stringify({ op: "emit_to", target, event, payload }));
}

export async function emit(event: string, payload: unknown): Promise<void> {
  const ws = await open();
  ws.send(JSON.stringify({ op: "emit", event, payload }));
}
