// Resident memory of the headless host around two large requests (run by hand, on a build
// without sanitizers for figures that mean anything):
//   VORN_POS_BIN=build-release/host/vorn-pos node --experimental-websocket bench/host_memory.mjs
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { encode } from "@msgpack/msgpack";
import { startHost, exchangeCode } from "../tests/e2e/host.mjs";
const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
const hwm = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const host = await startHost();
const pid = host.child.pid;
const { body } = await exchangeCode(host);
const ws = new WebSocket(`${host.origin.replace("http", "ws")}/worker`, ["vorn.v1", `key.${body.key}`]);
ws.binaryType = "arraybuffer";
const inbox = [];
ws.onmessage = (m) => inbox.push(m.data);
await new Promise((r) => (ws.onopen = r));
ws.send(encode({ kind: "start" }));
await sleep(3000);
const idle = rss(pid);
console.log(`idle RSS ${idle.toFixed(1)} MB`);
const n = 60 * 1024 * 1024;
const bytes = new Uint8Array(n).fill(7);
bytes.set(new TextEncoder().encode("SQLite format 3\0"));
const sha = createHash("sha256").update(bytes).digest("hex");
const res = await fetch(`${host.origin}/ipc/mirror_write`, { method: "POST", headers: { Authorization: `Bearer ${body.key}`, "Content-Type": "application/octet-stream", "x-sha256": sha, "x-migration": "3" }, body: bytes });
console.log("mirror_write", res.status);
await sleep(1500);
console.log(`after 60 MB mirror_write: RSS ${rss(pid).toFixed(1)} MB, peak ${hwm(pid).toFixed(1)} MB`);
// A 60 MB map of small members, as a hostile page might send.
const map = {};
for (let i = 0; i < Number(process.env.MEMBERS ?? 1_500_000); i++) map["k" + i] = "v".repeat(30);
const frame = encode({ kind: "query", id: 99, name: "settingsGet", args: map });
console.log(`worker frame ${(frame.length / 1048576).toFixed(1)} MB`);
ws.send(frame);
await sleep(4000);
console.log(`after ${(frame.length / 1048576).toFixed(0)} MB /worker map: RSS ${rss(pid).toFixed(1)} MB, peak ${hwm(pid).toFixed(1)} MB`);
ws.send(encode({ kind: "query", id: 100, name: "noSuchQuery", args: {} }));
await sleep(1000);
console.log("messages received", inbox.length);
ws.close();
await host.stop();
