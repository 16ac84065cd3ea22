// Read by the type check only (tsc, run by `npm run build:web`), never run. Each line
// marked @ts-expect-error must fail to type-check, and tsc fails when one does not: a
// command name check that stopped working breaks the build instead of passing unseen.
import { invoke, invokeRaw } from "./hostCommands";

export async function onlyTheHostsCommands(bytes: Uint8Array<ArrayBuffer>) {
  await invoke("device_name");
  await invoke("plugin:window|destroy", {});
  await invokeRaw("image_write", bytes, { "x-name": "a.png" });

  // @ts-expect-error a misspelt command
  await invoke("device_nam");
  // @ts-expect-error a worker operation is no host command
  await invoke("staffList", {});
  // @ts-expect-error a misspelt raw-body command
  await invokeRaw("image_wrte", bytes, { "x-name": "a.png" });
}
