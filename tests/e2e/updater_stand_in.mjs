// What the updater's end-to-end tests share: a stand-in update endpoint on loopback (HTTPS
// from a throw-away CA made with openssl), a minisign key pair made for the run, releases
// signed with it, and the real program started from a copy in a temporary folder, so that an
// install replaces the copy and never the build's own binary.
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { BIN, leakCheckerCrashedAlone } from "./host.mjs";

export const PLATFORM = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";

export function run(cwd, command, args) {
  execFileSync(command, args, { cwd, stdio: "ignore" });
}

// The CA, the stand-in's certificate for 127.0.0.1 and a minisign key pair; answers the
// public key as the host reads it (Base64 of the public-key file).
export function makeKeys(dir) {
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  run(dir, "openssl", ["req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=vorn-test-ca"]);
  run(dir, "openssl", ["req", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"]);
  writeFileSync(join(dir, "san.cnf"), "subjectAltName=IP:127.0.0.1\n");
  run(dir, "openssl", ["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.cnf"]);
  run(dir, "minisign", ["-G", "-f", "-W", "-p", "release.pub", "-s", "release.key"]);
  return Buffer.from(readFileSync(join(dir, "release.pub"))).toString("base64");
}

// Signs `bytes` (kept as dir/release) for `version`; answers the manifest's signature field.
export function signRelease(dir, bytes, version) {
  writeFileSync(join(dir, "release"), bytes);
  run(dir, "minisign", ["-S", "-s", "release.key", "-m", "release", "-x", "release.minisig", "-t", `timestamp:1765000000\tfile:vorn-pos\tversion:${version}`]);
  return readFileSync(join(dir, "release.minisig")).toString("base64");
}

// The stand-in: `answers` maps a path to its body. A path listed in `held` waits until the
// test lets it go (`release(path)`). `requested` lists the paths asked for, in order.
export function startStandIn(dir, answers) {
  const requested = [];
  const held = new Map();
  const holds = new Set();
  const server = createServer(
    { cert: readFileSync(join(dir, "server.pem")), key: readFileSync(join(dir, "server.key")) },
    (req, res) => {
      requested.push(req.url);
      const answer = () => {
        const body = answers[req.url];
        if (body === undefined) return res.writeHead(404).end();
        res.writeHead(200, { "Content-Length": Buffer.byteLength(body) }).end(body);
      };
      if (holds.has(req.url)) held.set(req.url, [...(held.get(req.url) ?? []), answer]);
      else answer();
    },
  );
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        server,
        requested,
        origin: `https://127.0.0.1:${server.address().port}`,
        hold: (path) => holds.add(path),
        release(path) {
          holds.delete(path);
          for (const answer of held.get(path) ?? []) answer();
          held.delete(path);
        },
        close: () => new Promise((r) => (server.closeAllConnections(), server.close(r))),
      }),
    ),
  );
}

// A release that notes its arguments in `argsFile` and then runs `real` with them.
export function recordingRelease(argsFile, real) {
  return `#!/bin/sh\nprintf '%s\\n' "$@" > '${argsFile}'\nexec '${real}' "$@"\n`;
}

// A folder for one run: dir/bin/vorn-pos (a copy of the build's program, alone: a release is
// the one file), dir/vorn-pos-real (another copy, for a release to start), dir/home, and the
// keys.
export function updateFolder() {
  const dir = mkdtempSync(join(tmpdir(), "vorn-update-"));
  mkdirSync(join(dir, "bin"));
  mkdirSync(join(dir, "home"));
  const program = join(dir, "bin", "vorn-pos");
  const real = join(dir, "vorn-pos-real");
  for (const copy of [program, real]) {
    copyFileSync(BIN, copy);
    chmodSync(copy, 0o755);
  }
  const pubkey = makeKeys(dir);
  return { dir, program, real, home: join(dir, "home"), pubkey, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Makes the program's folder one its user cannot write: the folder is read-only, and a test
// run as root starts the program as nobody (root writes anywhere), who owns only its home.
// Answers the user to start the program as.
export function programFolderReadOnly(folder) {
  chmodSync(folder.dir, 0o755);
  chmodSync(join(folder.dir, "bin"), 0o555);
  if (process.getuid() !== 0) return {};
  const nobody = { uid: 65534, gid: 65534 };
  execFileSync("chown", ["-R", `${nobody.uid}:${nobody.gid}`, folder.home]);
  return nobody;
}

// The environment that points a test build's updater at the stand-in.
export function updaterEnv(folder, standIn) {
  return {
    VORN_UPDATE_ENDPOINT: `${standIn.origin}/desktop/latest.json`,
    VORN_UPDATE_PUBKEY: folder.pubkey,
    VORN_UPDATE_CA_FILE: join(folder.dir, "ca.pem"),
  };
}

// Starts `program --headless` and reads its address lines as they come (one per program it
// runs, a restart printing a new one). `user` ({ uid, gid }) runs it as another user.
export function startProgram(program, home, env, args = ["--headless"], user = {}) {
  const child = spawn(program, args, {
    env: { ...process.env, ...env, VORN_POS_HOME: home, DISPLAY: "", HOME: home, XDG_CONFIG_HOME: join(home, ".config") },
    stdio: ["ignore", "pipe", "pipe"],
    ...user,
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const lines = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    lines.push(line);
    waiting.splice(0).forEach((w) => w());
  });
  return {
    child,
    stderr: () => stderr,
    async line(n, ms = 30000) {
      const deadline = Date.now() + ms;
      while (lines.length <= n) {
        if (child.exitCode !== null) throw new Error(`program exited with ${child.exitCode}; stderr:\n${stderr}`);
        if (Date.now() > deadline) throw new Error(`no address line ${n + 1}; stderr:\n${stderr}`);
        await new Promise((r) => {
          waiting.push(r);
          setTimeout(r, 200);
        });
      }
      return lines[n];
    },
    // Stops the program; a stop that is not clean fails unless `failed` (the test already did).
    async stop(failed = false) {
      let code = child.exitCode;
      if (code === null) {
        const exited = new Promise((r) => child.once("exit", (c) => r(c)));
        child.kill("SIGTERM");
        code = await exited;
      }
      if (!failed && code !== 0 && !leakCheckerCrashedAlone(code, stderr))
        throw new Error(`program exited with ${code}; stderr:\n${stderr}`);
    },
  };
}

export function manifest(version, minimumVersion, url, signature) {
  return JSON.stringify({ version, minimumVersion, notes: "Faster receipts.", platforms: { [PLATFORM]: { url, signature } } });
}
