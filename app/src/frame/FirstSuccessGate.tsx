// The card after a first successful run, for a user known to be signed out. Signing in by any road
// settles the nudge for good. The card's code loads when it first shows.
import { lazy, Suspense, useEffect } from "react";
import { nudgeState, useNudge } from "../hosted/nudgeState";
import { useSession } from "../hosted/useSession";
import { useShownOnce } from "./shownOnce";

const FirstSuccessPresence = lazy(() =>
  import("./firstSuccess/FirstSuccessCard").then((module) => ({ default: module.FirstSuccessPresence })),
);

export function FirstSuccessGate() {
  const nudge = useNudge();
  const session = useSession();
  useEffect(() => {
    if (nudge === "due" && session) nudgeState.done();
  }, [nudge, session]);
  const show = nudge === "due" && session === null;
  if (!useShownOnce(show)) return null;
  return (
    <Suspense fallback={null}>
      <FirstSuccessPresence show={show} />
    </Suspense>
  );
}
