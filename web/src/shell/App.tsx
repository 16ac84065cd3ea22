import { useEffect, useState } from "react";
import { invoke } from "../services/hostCommands";
import { DataProvider, useDataClient } from "../data/queryCacheHooks";
import type { PhaseRecord } from "../data/dataClientMessages";

// Which PC this is, as the host names it.
function DeviceName() {
  const [device, setDevice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    invoke<string>("device_name").then(setDevice, (e: Error) => setError(e.message));
  }, []);
  if (error) return <p role="alert">{error}</p>;
  return (
    <p>
      This PC: <strong data-testid="device-name">{device ?? "…"}</strong>
    </p>
  );
}

// The shop's data as the data worker reports it.
function DataPhase() {
  const client = useDataClient();
  const [phase, setPhase] = useState<PhaseRecord>(client.state);
  useEffect(() => client.onState(setPhase), [client]);
  return (
    <p>
      Data: <strong data-testid="data-phase">{phase.phase}</strong>
    </p>
  );
}

// The application's page until the shell arrives.
export function App() {
  return (
    <DataProvider>
      <main style={{ fontFamily: "Inter, sans-serif", padding: 32 }}>
        <h1>VORN POS</h1>
        <DeviceName />
        <DataPhase />
      </main>
    </DataProvider>
  );
}
