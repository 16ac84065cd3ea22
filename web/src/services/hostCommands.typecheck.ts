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

// A declared command takes its own arguments or headers and gives its own answer.
export async function declaredCommandsAreTyped(bytes: Uint8Array<ArrayBuffer>) {
  const name: string = await invoke("device_name");
  const present: string[] = await invoke("image_present", { names: ["a.png"] });
  const picture: Uint8Array<ArrayBuffer> = await invoke("image_read", { name: "a.png" });
  const lock = await invoke("app_lock_verify", { pin: "1234" });
  if (!lock.ok && lock.reason === "wrong") void lock.attemptsLeft;
  await invokeRaw("image_write", bytes, { "x-name": "a.png" });
  void [name, present, picture];

  // @ts-expect-error a misspelt argument
  await invoke("image_read", { nam: "a.png" });
  // @ts-expect-error a required argument left out
  await invoke("image_present", {});
  // @ts-expect-error an argument of the wrong type
  await invoke("secure_get", { key: 5 });
  // @ts-expect-error an answer read as another type
  const wrong: number = await invoke("device_name");
  // @ts-expect-error a field the answer does not have
  void (await invoke("app_lock_state")).pinCount;
  // @ts-expect-error a misspelt header
  await invokeRaw("image_write", bytes, { "x-nam": "a.png" });
  // @ts-expect-error a required header left out
  await invokeRaw("image_write", bytes, {});
  // @ts-expect-error a declared command called with type arguments of its own
  await invoke<number>("device_name");
  void wrong;
}
