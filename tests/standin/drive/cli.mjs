// Runs the cloud drive's stand-in as a process of its own, for tests outside node (the
// host's tests) and the benchmark: prints the port it listens on (one line), then serves until
// it is sent SIGTERM or SIGINT or its standard input closes.
//   node tests/standin/drive/cli.mjs [--port N]
import { startDrive } from "./server.mjs";

const at = process.argv.indexOf("--port");
const port = at > 0 ? Number(process.argv[at + 1]) : 0;
const running = await startDrive({ port });
process.stdout.write(`${running.port}\n`);

let closing = false;
const stop = async () => {
  if (closing) return;
  closing = true;
  await running.close();
  process.exit(0);
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
process.stdin.on("end", stop);
process.stdin.on("error", stop);
process.stdin.resume();
