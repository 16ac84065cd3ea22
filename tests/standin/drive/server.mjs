// A loopback stand-in for the cloud drive (the part of the Google Drive API v3 that backups
// use), for tests and the transfer benchmark. It keeps folders and files' metadata in memory
// and the files' bytes in a temporary folder of its own, removed when it closes.
//
// Paths (all but /_control need a bearer token; any non-empty token is accepted unless a
// failure is queued):
//   GET  /drive/v3/files/:id?fields=id,trashed     the folder's {id, trashed}; 404 unknown
//   GET  /drive/v3/files?q=...&orderBy=createdTime&pageSize=1&fields=files(id)
//                                                  folders by mimeType, name, trashed=false and
//                                                  "'id' in parents", oldest first
//   POST /drive/v3/files?fields=id                 makes a folder {name, mimeType, parents?}
//   POST /upload/drive/v3/files?uploadType=resumable&fields=...
//                                                  opens an upload; 200 with its location
//   PUT  <location>                                a chunk ("content-range: bytes A-B/N"):
//                                                  308 with the range kept so far, or the file
//                                                  {id, name, size, createdTime, md5Checksum};
//                                                  "bytes */N" probes the same way
//   GET  /drive/v3/files/:id?alt=media             the file's bytes
//   GET  /drive/v3/about?fields=storageQuota       {storageQuota: {usage, limit}}
//
// Controls (JSON):
//   GET  /_control/state       {requests: [{method, path, query, range, length}], folders, files}
//   POST /_control/reset       forgets everything
//   POST /_control/fail        {answer, method?, path?, times?} queues a failure for the next
//                              matching requests (path: a prefix of the path): 401, 403,
//                              "quota" (403 storageQuotaExceeded), 404, 410, 503, "cut" (a
//                              download or reply broken off after half its body), "stall"
//                              (headers, then silence), "slow" (the body in 512-byte pieces
//                              every 150 ms), "keep:<bytes>" (a chunk of which only the first
//                              <bytes> of the upload are kept, answered 308), "norange" (a 308
//                              without a range header, nothing kept; to a probe too), "pass"
//                              (answered as usual: holds a place in the queue), "complete308" (the last
//                              chunk kept but answered 308 with the full range), "echo:<status>"
//                              (the request's body sent back with that status)
//   POST /_control/trash       {id}: the folder or file is trashed
//   POST /_control/quota       {usage, limit}
//   POST /_control/md5         {mode: "right" | "wrong" | "none"} for files finished from now
//   POST /_control/log         {on: bool}: whether requests are recorded (default on)
import { createHash, randomBytes } from "node:crypto";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync, createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";

const FOLDER = "application/vnd.google-apps.folder";
const newId = () => randomBytes(12).toString("base64url");

// The values of a search query: mimeType='..' and name='..' and trashed=false [and '..' in parents],
// each quoted with backslash escapes.
export function parseQuery(q) {
  const out = {};
  let i = 0;
  const quoted = () => {
    if (q[i] !== "'") throw new Error(`quote expected at ${i}`);
    let value = "";
    i++;
    while (i < q.length && q[i] !== "'") {
      if (q[i] === "\\") i++;
      value += q[i++];
    }
    if (q[i] !== "'") throw new Error("unclosed quote");
    i++;
    return value;
  };
  const expect = (text) => {
    if (!q.startsWith(text, i)) throw new Error(`${text} expected at ${i}`);
    i += text.length;
  };
  expect("mimeType=");
  out.mimeType = quoted();
  expect(" and name=");
  out.name = quoted();
  expect(" and trashed=false");
  if (i < q.length) {
    expect(" and ");
    out.parent = quoted();
    expect(" in parents");
  }
  if (i !== q.length) throw new Error("trailing text");
  return out;
}

export class DriveStandin {
  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), "drive-standin-"));
    this.reset();
  }

  reset() {
    this.requests = [];
    this.log = true;
    this.failures = []; // {answer, method?, path?, times}
    this.items = new Map(); // id -> {id, name, mimeType, parents, trashed, createdTime, size?, md5?, file?}
    this.uploads = new Map(); // upload id -> {name, parents, total, kept, file}
    this.quota = { usage: "1000", limit: "15000000000" };
    this.md5Mode = "right";
    this.clock = 0;
  }

  close() {
    rmSync(this.dir, { recursive: true, force: true });
  }

  takeFailure(method, path) {
    const at = this.failures.findIndex((f) => (!f.method || f.method === method) && (!f.path || path.startsWith(f.path)));
    if (at < 0) return null;
    const f = this.failures[at];
    if (--f.times <= 0) this.failures.splice(at, 1);
    return f.answer === "pass" ? null : f.answer;
  }

  created() {
    // Distinct, ordered creation times even within one millisecond.
    this.clock = Math.max(this.clock + 1, Date.now());
    return new Date(this.clock).toISOString();
  }

  fileJson(item) {
    const j = { id: item.id, name: item.name, size: String(item.size), createdTime: item.createdTime };
    if (item.md5) j.md5Checksum = item.md5;
    return j;
  }

  finish(upload) {
    const id = newId();
    let md5 = upload.hash ? upload.hash.digest("hex") : createHash("md5").update(readFileSync(upload.file)).digest("hex");
    if (this.md5Mode === "wrong") md5 = "0".repeat(32);
    if (this.md5Mode === "none") md5 = undefined;
    const item = { id, name: upload.name, mimeType: "application/octet-stream", parents: upload.parents, trashed: false, createdTime: this.created(), size: upload.kept, md5, file: upload.file };
    this.items.set(id, item);
    upload.done = item;
    return item;
  }
}

function send(res, status, body, headers = {}) {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, { "content-type": typeof body === "string" ? "text/plain" : "application/json; charset=UTF-8", "content-length": Buffer.byteLength(text), ...headers });
  res.end(text);
}

const googleError = (status, message, reason) => ({ error: { code: status, message, errors: [{ message, domain: "global", reason }] } });

function failWith(res, answer, body) {
  switch (String(answer)) {
    case "401":
      return send(res, 401, googleError(401, "Invalid Credentials", "authError"));
    case "403":
      return send(res, 403, googleError(403, "The user does not have sufficient permissions for this file.", "insufficientFilePermissions"));
    case "quota":
      return send(res, 403, googleError(403, "The user's Drive storage quota has been exceeded.", "storageQuotaExceeded"));
    case "404":
      return send(res, 404, googleError(404, "File not found.", "notFound"));
    case "410":
      return send(res, 410, googleError(410, "Upload session expired.", "gone"));
    case "503":
      return send(res, 503, googleError(503, "Backend Error", "backendError"));
    case "stall":
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": "1000000" });
      res.write(Buffer.alloc(10));
      return; // silence: the client's stall time-out ends it
    case "cut": {
      const bytes = body ?? Buffer.alloc(4096, 7);
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(bytes.length) });
      res.write(bytes.subarray(0, Math.floor(bytes.length / 2)), () => res.socket?.destroy());
      return;
    }
    default: {
      // "echo:<status>": the request's own body comes back with that status.
      const echo = /^echo:(\d{3})$/.exec(String(answer));
      if (echo) return send(res, Number(echo[1]), (body ?? Buffer.alloc(0)).toString("utf8"));
      return send(res, 500, googleError(500, `unknown failure ${answer}`, "internal"));
    }
  }
}

async function readBody(req) {
  const parts = [];
  for await (const part of req) parts.push(part);
  return Buffer.concat(parts);
}

function slowly(res, bytes, piece = 512, every = 150) {
  let at = 0;
  const tick = () => {
    if (at >= bytes.length) return res.end();
    res.write(bytes.subarray(at, at + piece));
    at += piece;
    setTimeout(tick, every);
  };
  tick();
}

async function handle(drive, origin, req, res) {
  const url = new URL(req.url, "http://drive");
  const path = url.pathname;
  if (path.startsWith("/_control/")) {
    const body = await readBody(req);
    const args = body.length ? JSON.parse(body.toString("utf8")) : {};
    const name = path.slice("/_control/".length);
    switch (`${req.method} ${name}`) {
      case "GET state":
        return send(res, 200, {
          requests: drive.requests,
          folders: [...drive.items.values()].filter((i) => i.mimeType === FOLDER).map(({ file, ...rest }) => rest),
          files: [...drive.items.values()].filter((i) => i.mimeType !== FOLDER).map(({ file, ...rest }) => rest),
        });
      case "POST reset":
        drive.reset();
        return send(res, 200, {});
      case "POST fail":
        drive.failures.push({ answer: args.answer, method: args.method, path: args.path, times: args.times ?? 1 });
        return send(res, 200, {});
      case "POST trash": {
        const item = drive.items.get(args.id);
        if (item) item.trashed = true;
        return send(res, 200, { trashed: Boolean(item) });
      }
      case "POST quota":
        drive.quota = { usage: args.usage, limit: args.limit };
        return send(res, 200, {});
      case "POST md5":
        drive.md5Mode = args.mode;
        return send(res, 200, {});
      case "POST log":
        drive.log = Boolean(args.on);
        return send(res, 200, {});
      default:
        return send(res, 404, { error: "no such control" });
    }
  }

  if (drive.log)
    drive.requests.push({ method: req.method, path, query: url.search, range: req.headers["content-range"] ?? null, length: Number(req.headers["content-length"] ?? 0), auth: req.headers.authorization ?? null, type: req.headers["content-type"] ?? null });
  if (!/^Bearer \S+$/.test(req.headers.authorization ?? "")) return send(res, 401, googleError(401, "Login Required", "required"));
  const failure = drive.takeFailure(req.method, path);

  // Uploads first: their bodies are large and read here.
  if (req.method === "PUT" && path === "/upload/drive/v3/files") {
    const upload = drive.uploads.get(url.searchParams.get("upload_id") ?? "");
    const body = await readBody(req);
    if (!upload) return send(res, 404, googleError(404, "No such upload.", "notFound"));
    if (failure && !String(failure).startsWith("keep:") && failure !== "norange" && failure !== "complete308") return failWith(res, failure);
    const range = /^bytes (?:(\d+)-(\d+)|\*)\/(\d+)$/.exec(req.headers["content-range"] ?? "");
    if (!range || Number(range[3]) !== upload.total) return send(res, 400, googleError(400, "Bad content range.", "badContent"));
    const rangeHeader = () => (upload.kept > 0 ? { range: `bytes=0-${upload.kept - 1}` } : {});
    if (upload.done) return send(res, 200, drive.fileJson(upload.done));
    if (range[1] === undefined && failure === "norange") return send(res, 308, "", {});
    if (range[1] !== undefined) {
      const first = Number(range[1]);
      const last = Number(range[2]);
      if (body.length !== last - first + 1) return send(res, 400, googleError(400, "Body and range differ.", "badContent"));
      if (failure === "norange") return send(res, 308, "", {});
      if (first <= upload.kept) {
        let keep = body;
        if (String(failure).startsWith("keep:")) keep = body.subarray(0, Math.max(0, Number(String(failure).slice(5)) - first));
        const fd = openSync(upload.file, "r+");
        writeSync(fd, keep, 0, keep.length, first);
        closeSync(fd);
        // The MD5 follows bytes that arrive in order; a resent overlap means reading the file.
        if (first === upload.kept && upload.hash) upload.hash.update(keep);
        else if (keep.length > 0) upload.hash = null;
        upload.kept = Math.max(upload.kept, first + keep.length);
      }
      if (failure === "complete308") return send(res, 308, "", rangeHeader());
    }
    if (upload.kept >= upload.total) return send(res, 200, drive.fileJson(drive.finish(upload)));
    return send(res, 308, "", rangeHeader());
  }

  const body = await readBody(req);
  const media = url.searchParams.get("alt") === "media";
  if (failure && !(failure === "cut" && media)) return failWith(res, failure, body);
  const json = body.length ? JSON.parse(body.toString("utf8")) : null;

  if (req.method === "POST" && path === "/upload/drive/v3/files") {
    if (url.searchParams.get("uploadType") !== "resumable") return send(res, 400, googleError(400, "resumable only", "badRequest"));
    const total = Number(req.headers["x-upload-content-length"]);
    if (!json || typeof json.name !== "string" || !Array.isArray(json.parents) || !(total > 0)) return send(res, 400, googleError(400, "bad upload", "badRequest"));
    const id = newId();
    const file = join(drive.dir, id);
    closeSync(openSync(file, "w"));
    drive.uploads.set(id, { name: json.name, parents: json.parents, total, kept: 0, file, hash: createHash("md5") });
    return send(res, 200, "", { location: `${origin}/upload/drive/v3/files?uploadType=resumable&upload_id=${id}` });
  }
  if (req.method === "GET" && path === "/drive/v3/about") {
    return send(res, 200, { storageQuota: drive.quota });
  }
  if (req.method === "GET" && path === "/drive/v3/files") {
    let q;
    try {
      q = parseQuery(url.searchParams.get("q") ?? "");
    } catch (e) {
      return send(res, 400, googleError(400, `Invalid query: ${e.message}`, "invalid"));
    }
    if (url.searchParams.get("orderBy") !== "createdTime" || url.searchParams.get("pageSize") !== "1") return send(res, 400, googleError(400, "ordering expected", "invalid"));
    const found = [...drive.items.values()]
      .filter((i) => i.mimeType === q.mimeType && i.name === q.name && !i.trashed && (!q.parent || i.parents.includes(q.parent)))
      .sort((a, b) => a.createdTime.localeCompare(b.createdTime))
      .slice(0, 1)
      .map((i) => ({ id: i.id }));
    return send(res, 200, { files: found });
  }
  if (req.method === "POST" && path === "/drive/v3/files") {
    if (!json || typeof json.name !== "string" || json.mimeType !== FOLDER) return send(res, 400, googleError(400, "folders only", "badRequest"));
    const id = newId();
    drive.items.set(id, { id, name: json.name, mimeType: FOLDER, parents: json.parents ?? ["root"], trashed: false, createdTime: drive.created() });
    return send(res, 200, { id });
  }
  const one = /^\/drive\/v3\/files\/([^/]+)$/.exec(path);
  if (req.method === "GET" && one) {
    const item = drive.items.get(decodeURIComponent(one[1]));
    if (!item) return send(res, 404, googleError(404, `File not found: ${one[1]}.`, "notFound"));
    if (url.searchParams.get("alt") === "media") {
      if (!item.file) return send(res, 403, googleError(403, "Only files with binary content can be downloaded.", "fileNotDownloadable"));
      if (failure === "cut") return failWith(res, "cut", readFileSync(item.file));
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(statSync(item.file).size) });
      if (drive.slowNext) {
        drive.slowNext = false;
        return slowly(res, readFileSync(item.file));
      }
      return createReadStream(item.file).pipe(res);
    }
    return send(res, 200, { id: item.id, trashed: item.trashed });
  }
  return send(res, 404, googleError(404, "no such path", "notFound"));
}

// Starts the stand-in on 127.0.0.1 (port 0: any free port): {drive, port, origin, close()}.
// The origin ends without a slash; the program takes it with one.
export async function startDrive({ port = 0 } = {}) {
  const drive = new DriveStandin();
  let origin = "";
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://drive");
    // "slow" is a way of answering a download, not a failure: taken here so the handler streams.
    if (req.method === "GET" && url.searchParams.get("alt") === "media") {
      const at = drive.failures.findIndex((f) => f.answer === "slow");
      if (at >= 0) {
        if (--drive.failures[at].times <= 0) drive.failures.splice(at, 1);
        drive.slowNext = true;
      }
    }
    handle(drive, origin, req, res).catch((error) => {
      if (!res.headersSent) send(res, 500, googleError(500, String(error?.message ?? error), "internal"));
      else res.destroy();
    });
  });
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const actual = server.address().port;
  origin = `http://127.0.0.1:${actual}`;
  return {
    drive,
    server,
    port: actual,
    origin,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => {
          drive.close();
          resolve();
        });
      }),
  };
}
