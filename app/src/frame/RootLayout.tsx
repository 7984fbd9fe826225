// The frame every screen is drawn in: the close-protection alert, the current screen, the
// overlays, and the launch gate above them all.
import { Outlet } from "@tanstack/react-router";
import { MotionConfig } from "motion/react";
import { useEffect } from "react";
import { closeGuard, useCloseGuardState } from "../shell/closeGuard";
import { FirstSuccessGate } from "./FirstSuccessGate";
import { ForkDialogOnDemand } from "./community/ForkDialogOnDemand";
import { LaunchScreen } from "./launch/LaunchScreen";
import { WelcomeSurvey } from "./welcome/WelcomeSurvey";
import { UpdateBanner } from "./UpdateBanner";

export function RootLayout() {
  useEffect(() => {
    // Tell the shell the page's current value even when nothing is held.
    closeGuard.retry();
  }, []);
  const { installing, error } = useCloseGuardState();
  return (
    <MotionConfig reducedMotion="user">
      <div inert={installing}>
        {error && (
          <div
            role="alert"
            className="flex items-center gap-3 bg-amber-500/90 px-4 py-2 text-sm text-neutral-950"
          >
            <span className="flex-1">{error}</span>
            <button
              type="button"
              onClick={() => closeGuard.retry()}
              className="rounded border border-neutral-900/40 px-2 py-0.5 font-medium hover:bg-amber-400"
            >
              Retry
            </button>
          </div>
        )}
        <div className="min-h-screen">
          <Outlet />
        </div>
        <UpdateBanner />
        <ForkDialogOnDemand />
        <WelcomeSurvey />
        <FirstSuccessGate />
        <LaunchScreen />
      </div>
      {installing && (
        <div
          role="status"
          aria-live="polite"
          className="fixed inset-0 z-[1000] grid place-items-center bg-neutral-950/85 text-neutral-100"
        >
          Installing the update. Quillmoor will restart shortly.
        </div>
      )}
    </MotionConfig>
  );
}
