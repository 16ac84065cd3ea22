// Hands the backup file kept by the gate's restore action to the restore once the empty
// shop is open and the app lock is passed (the import is a command the lock holds back).
import { useEffect } from "react";
import { useDataClient } from "../../data/queryCacheHooks";
import { restorePendingBackup } from "./restoreAction";

export function PendingRestore() {
  const client = useDataClient();
  useEffect(() => {
    void restorePendingBackup(client);
  }, [client]);
  return null;
}
