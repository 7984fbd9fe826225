// A moment given to an answer on its way before the section says it is loading.
import { useEffect, useState } from "react";
import { usageWaitMs } from "./usageQuery";

/**
 * True while the answer is `pending` and the section has been shown for less than `usageWaitMs`:
 * what would say "loading" is left out meanwhile. It does not start again once it has run out.
 */
export function useAnswerWait(pending: boolean): boolean {
  const [waiting, setWaiting] = useState(pending);
  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => setWaiting(false), usageWaitMs);
    return () => clearTimeout(timer);
  }, [waiting]);
  return waiting && pending;
}
