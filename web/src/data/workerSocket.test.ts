import { decode, encode } from "@msgpack/msgpack";
import { describe, expect, it, vi } from "vitest";
import type { FromWorker } from "./dataClientMessages";
import { workerSocket, type SocketLike } from "./workerSocket";

class FakeSocket implements SocketLike {
  binaryType: BinaryType = "blob";
  readyState = 0;
  onopen: ((ev: Event) => unknown) | null = null;
  onmessage: ((ev: MessageEvent) => unknown) | null = null;
  onerror: ((ev: Event) => unknown) | null = null;
  onclose: ((ev: CloseEvent) => unknown) | null = null;
  frames: unknown[] = [];
  closed = false;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}
  send(data: Uint8Array) {
    if (this.readyState !== 1) throw new Error("InvalidStateError");
    this.frames.push(decode(data));
  }
  close() {
    this.closed = true;
  }
  open() {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  receive(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
}

function connect() {
  let socket!: FakeSocket;
  const received: FromWorker[] = [];
  const dead = vi.fn();
  const link = workerSocket(
    { message: (m) => received.push(m), dead },
    {
      key: "k123",
      url: "ws://127.0.0.1:4100/worker",
      openSocket: (url, protocols) => (socket = new FakeSocket(url, protocols)),
    },
  );
  return { link, socket, received, dead };
}

describe("workerSocket", () => {
  it("offers the key as a sub-protocol and sends what was written before the socket opened", () => {
    const { link, socket } = connect();
    expect(socket.url).toBe("ws://127.0.0.1:4100/worker");
    expect(socket.protocols).toEqual(["vorn.v1", "key.k123"]);
    expect(socket.binaryType).toBe("arraybuffer");
    link.send({ kind: "start" });
    link.send({ kind: "query", id: 1, name: "docList", args: { after: null } });
    expect(socket.frames).toEqual([]);
    socket.open();
    link.send({ kind: "event", name: "liveState", payload: false });
    expect(socket.frames).toEqual([
      { kind: "start" },
      { kind: "query", id: 1, name: "docList", args: { after: null } },
      { kind: "event", name: "liveState", payload: false },
    ]);
  });

  it("carries byte arrays as bytes both ways", () => {
    const { link, socket, received } = connect();
    socket.open();
    const image = new Uint8Array([0, 255, 7, 128]);
    link.send({
      kind: "command",
      id: 2,
      name: "imageSave",
      args: { bytes: image },
    });
    expect(socket.frames[0]).toEqual({
      kind: "command",
      id: 2,
      name: "imageSave",
      args: { bytes: image },
    });
    const reply = encode({ kind: "reply", id: 2, ok: true, value: [image] });
    socket.receive(
      reply.buffer.slice(reply.byteOffset, reply.byteOffset + reply.byteLength),
    );
    const value = (received[0] as { value: unknown[] }).value;
    expect(value[0]).toBeInstanceOf(Uint8Array);
    expect(value[0]).toEqual(image);
  });

  it("refuses a message it cannot encode without sending anything", () => {
    const { link, socket } = connect();
    socket.open();
    expect(() =>
      link.send({ kind: "event", name: "x", payload: () => 1 }),
    ).toThrow();
    expect(socket.frames).toEqual([]);
  });

  it("reports death once, and a closed link stays quiet", () => {
    const a = connect();
    a.socket.onerror?.(new Event("error"));
    a.socket.onclose?.({} as CloseEvent);
    expect(a.dead).toHaveBeenCalledTimes(1);

    const b = connect();
    b.link.close();
    expect(b.socket.closed).toBe(true);
    expect(b.socket.onclose).toBeNull();
    expect(b.dead).not.toHaveBeenCalled();
  });

  it("writes an unreadable message to the console and goes on", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { socket, received, dead } = connect();
    socket.open();
    socket.receive("not binary");
    const ok = encode({ kind: "changed", topics: ["stock"] });
    socket.receive(
      ok.buffer.slice(ok.byteOffset, ok.byteOffset + ok.byteLength),
    );
    expect(error).toHaveBeenCalledTimes(1);
    expect(received).toEqual([{ kind: "changed", topics: ["stock"] }]);
    expect(dead).not.toHaveBeenCalled();
    error.mockRestore();
  });
});
