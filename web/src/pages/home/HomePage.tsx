// The page the application opens on.
import { useEffect, useState } from "react";
import { invoke } from "../../services/hostCommands";

// Which PC this is, as the host names it.
function DeviceName() {
  const [device, setDevice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    invoke("device_name").then(setDevice, (e: Error) => setError(e.message));
  }, []);
  if (error) return <p role="alert">{error}</p>;
  return (
    <p>
      This PC: <strong data-testid="device-name">{device ?? "…"}</strong>
    </p>
  );
}

export default function HomePage() {
  return (
    <section className="flex flex-col gap-2 p-6">
      <h2 className="text-xl font-semibold">Welcome to VORN POS</h2>
      <DeviceName />
      <p className="text-muted">
        Press <kbd className="kbd">Ctrl</kbd> + <kbd className="kbd">K</kbd> to go to any page by its name.
      </p>
    </section>
  );
}
