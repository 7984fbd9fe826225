// The card after a first successful run, for a user known to be signed out. Signing in by any road
// settles the nudge for good.
import { AnimatePresence } from "motion/react";
import { useEffect } from "react";
import { nudgeState, useNudge } from "../hosted/nudgeState";
import { useSession } from "../hosted/useSession";
import { FirstSuccessCard } from "./firstSuccess/FirstSuccessCard";

export function FirstSuccessGate() {
  const nudge = useNudge();
  const session = useSession();
  useEffect(() => {
    if (nudge === "due" && session) nudgeState.done();
  }, [nudge, session]);
  return (
    <AnimatePresence>
      {nudge === "due" && session === null && <FirstSuccessCard key="first-success" />}
    </AnimatePresence>
  );
}
