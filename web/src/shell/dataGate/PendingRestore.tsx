// Hands the backup file kept by the gate's restore action to the restore page once the
// empty shop is open and the app lock is passed: the page attaches the file and opens at
// its whole restore, where the owner confirms it (the restore takes its safety copy first).
import { useEffect } from "react";
import { takePendingRestore, type PendingRestore as KeptFile } from "./restoreAction";

export function PendingRestore(p: { open: (file: KeptFile) => void }) {
  const { open } = p;
  useEffect(() => {
    const file = takePendingRestore();
    if (file !== null) open(file);
  }, [open]);
  return null;
}
