// The launch gate: the logo and "Starting the agent…" until the logo has revealed and the first
// health check has settled. It leaves once and never returns during the page's life.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useLayoutEffect, useState } from "react";
import { healthQueryOptions } from "../agentHealth";
import { projectListQuery } from "../home/projectListQuery";
import { AnimatedLogo } from "./AnimatedLogo";

let launchDismissed = false;

export function LaunchScreen() {
  const [revealed, setRevealed] = useState(launchDismissed);
  const [lifted, setLifted] = useState(launchDismissed);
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

  return (
    <AnimatePresence onExitComplete={() => (launchDismissed = true)}>
      {visible && (
        <motion.div
          key="launch"
          className="fixed inset-0 z-[900] flex flex-col items-center justify-center gap-6"
          style={{
            backgroundColor: "#0c0a1a",
            backgroundImage: "radial-gradient(60% 50% at 50% 42%, rgba(139,92,246,0.22), transparent 70%)",
          }}
          exit={{ opacity: 0, scale: 1.04, transition: { duration: 0.45, ease: [0.4, 0, 0.2, 1] } }}
        >
          <AnimatedLogo size={132} reveal onRevealed={() => setRevealed(true)} />
          <motion.div
            className="text-4xl font-semibold tracking-tight text-neutral-100"
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ delay: 0.75, duration: 0.5, ease: "easeOut" }}
          >
            Quillmoor
          </motion.div>
          <motion.div
            role="status"
            aria-live="polite"
            className="flex flex-col items-center gap-3"
            initial={{ opacity: 0 }}
            animate={{ opacity: revealed ? 1 : 0 }}
            transition={{ duration: 0.4 }}
          >
            <div className="relative h-px w-28 overflow-hidden bg-white/10">
              <motion.div
                className="absolute inset-y-0 left-0 w-10 bg-violet-400"
                initial={{ x: -40 }}
                animate={{ x: 112 }}
                transition={{ duration: 1.1, ease: "easeInOut", repeat: Infinity }}
              />
            </div>
            <span className="text-sm text-neutral-400">Starting the agent…</span>
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
