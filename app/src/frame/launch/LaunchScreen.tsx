// The launch gate: the logo and "Starting the agent…" until the logo has revealed and the first
// health check has settled. It leaves once and never returns during the page's life.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { healthQueryOptions } from "../agentHealth";
import { projectListQuery } from "../home/projectListQuery";
import { AnimatedLogo } from "./AnimatedLogo";
import { easeInOut, easeOut, play, reducedMotion } from "./gateAnimation";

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
  // The page's own backdrop covered the window until now; the gate covers it from here on.
  useLayoutEffect(() => document.getElementById("launch-backdrop")?.remove(), []);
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
      onRevealed={() => setRevealed(true)}
      onLeft={() => {
        launchDismissed = true;
        setGone(true);
        for (const work of afterGone.splice(0)) work();
      }}
    />
  );
}

function GateLayer({
  leaving,
  revealed,
  onRevealed,
  onLeft,
}: {
  leaving: boolean;
  revealed: boolean;
  onRevealed: () => void;
  onLeft: () => void;
}) {
  const layer = useRef<HTMLDivElement>(null);
  const name = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const left = useRef(onLeft);
  useLayoutEffect(() => {
    left.current = onLeft;
  });
  useLayoutEffect(() => {
    const still = reducedMotion();
    const playing = [
      play(
        name.current!,
        [
          { opacity: 0, transform: still ? "none" : "translateY(8px)" },
          { opacity: 1, transform: "none" },
        ],
        { delay: 750, duration: 500, easing: easeOut },
      ),
      // Under reduced motion the bar rests out of sight before the track.
      still
        ? null
        : play(bar.current!, [{ transform: "translateX(-40px)" }, { transform: "translateX(112px)" }], {
            duration: 1100,
            easing: easeInOut,
            iterations: Infinity,
          }),
    ];
    return () => playing.forEach((animation) => animation?.cancel());
  }, []);
  useEffect(() => {
    if (!leaving) return;
    const exit = play(
      layer.current!,
      [
        { opacity: 1, transform: "scale(1)" },
        { opacity: 0, transform: "scale(1.04)" },
      ],
      { duration: 450, easing: "cubic-bezier(0.4, 0, 0.2, 1)" },
    );
    void exit.finished.then(() => left.current());
    return exit.cancel;
  }, [leaving]);

  return (
    <div
      ref={layer}
      className="fixed inset-0 z-[900] flex flex-col items-center justify-center gap-6"
      style={{
        backgroundColor: "#0c0a1a",
        backgroundImage: "radial-gradient(60% 50% at 50% 42%, rgba(139,92,246,0.22), transparent 70%)",
      }}
    >
      <AnimatedLogo size={132} reveal onRevealed={onRevealed} />
      <div ref={name} className="text-4xl font-semibold tracking-tight text-neutral-100">
        Quillmoor
      </div>
      <div
        role="status"
        aria-live="polite"
        className="flex flex-col items-center gap-3"
        style={{ opacity: revealed ? 1 : 0, transition: `opacity 0.4s ${easeInOut}` }}
      >
        <div className="relative h-px w-28 overflow-hidden bg-white/10">
          <div
            ref={bar}
            className="absolute inset-y-0 left-0 w-10 bg-violet-400"
            style={{ transform: "translateX(-40px)" }}
          />
        </div>
        <span className="text-sm text-neutral-400">Starting the agent…</span>
      </div>
    </div>
  );
}
