// "Who is using the app?": the people who can switch in, and the PIN dialog that opens a
// person's session with staffSwitch. The worker remembers the person as this PC's last
// user; the page keeps nothing.
import { useState } from "react";
import { errorText } from "../../strings/messages";
import { useStaffSwitch, useStaffSwitchList, type SwitchEntry } from "./queries";
import { ROLE_LABELS } from "./staffCatalogue";

export function SwitchUserScreen({ onSwitched }: { onSwitched?: () => void }) {
  const people = useStaffSwitchList();
  const switchTo = useStaffSwitch();
  const [chosen, setChosen] = useState<SwitchEntry | null>(null);
  const [pin, setPin] = useState("");
  const [error, setError] = useState<string | null>(null);

  async function submit() {
    if (!chosen) return;
    const typed = pin;
    setPin("");
    try {
      await switchTo.mutateAsync({ id: chosen.id, pin: typed });
      setChosen(null);
      setError(null);
      onSwitched?.();
    } catch (e) {
      setError(errorText(e));
    }
  }

  return (
    <main>
      <h1>Switch User</h1>
      <p>Who is using the app?</p>
      <ul>
        {(people.data ?? []).map((p) => (
          <li key={p.id}>
            <button type="button" onClick={() => { setChosen(p); setError(null); }}>
              <span aria-hidden="true">{(p.name.trim()[0] ?? "?").toUpperCase()}</span> {p.name}{" "}
              <small>{ROLE_LABELS[p.role] ?? p.role}</small>
            </button>
          </li>
        ))}
      </ul>
      {chosen && (
        <div role="dialog" aria-label={chosen.name}>
          <h2>{chosen.name}</h2>
          <p>Enter your PIN to continue</p>
          <input
            aria-label="Enter PIN"
            placeholder="Enter PIN"
            type="password"
            inputMode="numeric"
            value={pin}
            onChange={(e) => setPin(e.target.value.replace(/\D/g, "").slice(0, 6))}
            onKeyDown={(e) => e.key === "Enter" && pin.length >= 4 && void submit()}
          />
          {error && <p role="alert">{error}</p>}
          <button type="button" disabled={pin.length < 4} onClick={() => void submit()}>
            Switch
          </button>
        </div>
      )}
    </main>
  );
}
