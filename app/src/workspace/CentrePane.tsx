// The centre pane: what the current view mode shows, fading in whenever that changes.
import { motion } from "motion/react";
import { transitions } from "../ui/motionPresets";
import { PaneBoundary } from "./PaneBoundary";
import { viewModes } from "./slots";
import type { Workspace } from "./workspace";

export function CentrePane({ workspace }: { workspace: Workspace }) {
  const mode = viewModes.find((entry) => entry.view === workspace.view) ?? viewModes[0];
  const centre = mode.centre(workspace) ?? viewModes[0].centre(workspace)!;
  return (
    <motion.div
      key={centre.key}
      className="h-full"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1, transition: transitions.base }}
    >
      <PaneBoundary where={`view-${centre.key}`}>{centre.content}</PaneBoundary>
    </motion.div>
  );
}
