// The updater's start-up gate, before the data provider: until it opens, the start screen
// (the product mark in the gate frame) stays up and the worker is not asked to open the
// shop's data, so a required update is installed before the database opens. It runs once
// per page load.
import { useEffect, useState, type ReactNode } from "react";
import { runStartGate, type Updater, type Visibility } from "../services/updater";
import { GateColumn, GateFrame } from "./GateFrame";
import { useUpdater } from "./UpdaterControls";

const gates = new WeakMap<Updater, Promise<void>>();

function gateOf(updater: Updater, visibility?: Visibility): Promise<void> {
  let gate = gates.get(updater);
  if (!gate) {
    gate = new Promise<void>((open) => runStartGate(updater, open, visibility));
    gates.set(updater, gate);
  }
  return gate;
}

// Starts the gate's check ahead of the first render (the gate itself waits for the same
// check): the page loads its storage and draws the start screen meanwhile.
export function beginStartGate(updater: Updater): void {
  void gateOf(updater);
}

export function StartScreen() {
  return (
    <GateFrame>
      <GateColumn
        label="Starting VORN POS"
        busy
        hero={<img src="/favicon.png" alt="VORN POS" className="size-16 animate-pulse" />}
      />
    </GateFrame>
  );
}

export function UpdateGate({ children, visibility }: { children: ReactNode; visibility?: Visibility }) {
  const updater = useUpdater();
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let live = true;
    void gateOf(updater, visibility).then(() => live && setOpen(true));
    return () => {
      live = false;
    };
  }, [updater, visibility]);
  return open ? children : <StartScreen />;
}
