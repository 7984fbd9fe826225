// The launch gate: the logo and "Starting the agent…" until the logo has revealed and the first
// health check has settled. It leaves once and never returns during the page's life.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useLayoutEffect, useState } from "react";
import { healthQueryOptions } from "../agentHealth";
import { projectListQuery } from "../home/projectListQuery";
import { GateLayer } from "./GateLayer";
import { pageGateId, pageGateStart } from "./pageGate";

let launchDismissed = false;
const afterGone: (() => void)[] = [];

/** Runs `work` once the gate has left (at once when it has); returns its cancel. */
export function afterLaunchGate(work: () => void): () => void {
  if (launchDismissed) {
    work();
    return () => undefined;
  }
  afterGone.push(work);
  return () => {
    const index = afterGone.indexOf(work);
    if (index >= 0) afterGone.splice(index, 1);
  };
}

export function LaunchScreen() {
  const [revealed, setRevealed] = useState(launchDismissed);
  const [lifted, setLifted] = useState(launchDismissed);
  const [gone, setGone] = useState(launchDismissed);
  const health = useQuery(healthQueryOptions);
  const client = useQueryClient();
  // The page's own markup has drawn the gate since the page began; this one carries on from the
  // same point of every animation and replaces it before the next paint.
  const [since] = useState(pageGateStart);
  useLayoutEffect(() => document.getElementById(pageGateId)?.remove(), []);
  const agentUp = health.isSuccess;
  useEffect(() => {
    // The home screen's rows are fetched while the logo reveals, not after the gate has gone.
    if (agentUp && !launchDismissed && window.location.pathname === "/")
      void client.prefetchQuery(projectListQuery);
  }, [agentUp, client]);
  // Only the first pending state counts: a later refetch never brings the gate back.
  const ready = revealed && !health.isPending;
  if (ready && !lifted) setLifted(true);
  const visible = !launchDismissed && !lifted && !ready;
  if (gone) return null;
  return (
    <GateLayer
      leaving={!visible}
      revealed={revealed}
      since={since}
      onRevealed={() => setRevealed(true)}
      onLeft={() => {
        launchDismissed = true;
        setGone(true);
        for (const work of afterGone.splice(0)) work();
      }}
    />
  );
}
