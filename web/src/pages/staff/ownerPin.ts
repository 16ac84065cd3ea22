// The owner PIN waiting for the hosted service: kept in the host's secure store (never in
// page storage), written whenever the staff pages set or change the owner's PIN. The
// host lets the page write this record but never read it back.
import { flushOwnerPin } from "../../services/account";
import { invoke } from "../../services/hostCommands";

export const OWNER_PIN_KEY = "vorn.owner-pin-pending.v1";

/** Queues the owner's PIN and asks the host to send it; a failure to write it is ignored, as
 * the PIN is already set, and one to send it leaves it queued for the next start. */
export async function queueOwnerPin(pin: string): Promise<void> {
  try {
    await invoke("secure_set", { key: OWNER_PIN_KEY, value: pin });
  } catch (e) {
    console.error("The owner PIN could not be queued", e);
    return;
  }
  await flushOwnerPin();
}
