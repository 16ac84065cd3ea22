// Round trips of a real query (by default appOrganization: one read of the shop's
// organization record) from a client on loopback through the worker socket of the real
// binary: one call at a time, so the figure is latency-bound. A query that is refused
// stops the run, so the figure is always of work the worker really did.
// Usage: node --experimental-websocket bench/worker_socket_bench.mjs [query name] [seconds]
import { encode, decode } from "@msgpack/msgpack";
import { startHost, exchangeCode } from "../tests/e2e/host.mjs";

const name = process.argv[2] ?? "appOrganization";
const seconds = Number(process.argv[3] ?? 5);
const host = await startHost();
try {
  const { body } = await exchangeCode(host);
  const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
  ws.binaryType = "arraybuffer";
  let waiting = null;
  ws.onmessage = (m) => {
    const msg = decode(new Uint8Array(m.data));
    if (msg.kind === "state" && msg.state.phase === "open" && waiting?.open) waiting.open();
    if (msg.kind === "reply" && waiting?.id === msg.id) waiting.done(msg);
  };
  await new Promise((r) => (ws.onopen = r));
  await new Promise((r) => {
    waiting = { open: r };
    ws.send(encode({ kind: "start" }));
  });
  const times = [];
  let id = 0;
  const end = performance.now() + seconds * 1000;
  while (performance.now() < end) {
    const t0 = performance.now();
    const reply = await new Promise((r) => {
      waiting = { id: ++id, done: r };
      ws.send(encode({ kind: "query", id, name, args: {} }));
    });
    times.push(performance.now() - t0);
    if (!reply.ok) throw new Error(`${name} was refused: ${JSON.stringify(reply.error)}`);
  }
  times.sort((a, b) => a - b);
  const total = times.reduce((a, b) => a + b, 0);
  console.log(
    `worker socket round trips (${name}): ${(times.length / (total / 1000)).toFixed(0)}/s, ` +
      `median ${times[Math.floor(times.length / 2)].toFixed(3)} ms, p99 ${times[Math.floor(times.length * 0.99)].toFixed(3)} ms`,
  );
  ws.close();
} finally {
  await host.stop();
}
