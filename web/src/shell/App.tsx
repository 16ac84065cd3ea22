import { useEffect, useState } from "react";
import { invoke } from "../services/hostCommands";

// The application's page until the shell arrives: shows which PC this is.
export function App() {
  const [device, setDevice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    invoke<string>("device_name").then(setDevice, (e: Error) => setError(e.message));
  }, []);

  return (
    <main style={{ fontFamily: "Inter, sans-serif", padding: 32 }}>
      <h1>VORN POS</h1>
      {error ? (
        <p role="alert">{error}</p>
      ) : (
        <p>
          This PC: <strong data-testid="device-name">{device ?? "…"}</strong>
        </p>
      )}
    </main>
  );
}
