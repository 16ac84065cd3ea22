// A stand-in for the worker connection in tests: it keeps what the client sent and lets a
// test play the worker's side. Each new connection the client makes is a new fake.
import type { FromWorker, ToWorker } from "./dataClientMessages";
import type { WorkerLinkFactory, WorkerLinkHandlers } from "./workerSocket";
import { encode } from "@msgpack/msgpack";

export interface FakeLink {
  sent: ToWorker[];
  closed: boolean;
  deliver(message: FromWorker): void;
  die(): void;
}

// `respond`, when given, plays the worker: it is called for every message sent, after the
// sender has returned, as a real worker would answer.
export function fakeWorker(
  respond?: (message: ToWorker, link: FakeLink) => void,
) {
  const links: FakeLink[] = [];
  const connect: WorkerLinkFactory = (handlers: WorkerLinkHandlers) => {
    const link: FakeLink = {
      sent: [],
      closed: false,
      deliver: (message) => handlers.message(message),
      die: () => handlers.dead(),
    };
    links.push(link);
    return {
      send(message) {
        // Encode as the socket does, so what cannot cross the socket fails here too.
        encode(message);
        link.sent.push(message);
        if (respond) queueMicrotask(() => respond(message, link));
      },
      close() {
        link.closed = true;
      },
    };
  };
  return {
    connect,
    links,
    get current(): FakeLink {
      return links[links.length - 1];
    },
  };
}
