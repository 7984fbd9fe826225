// The right-hand pane: its tabs from the slot table; a pane kept mounted is only hidden.
import { useState } from "react";
import { PaneShown } from "../ui/paneShown";
import { PaneBoundary } from "./PaneBoundary";
import { sidePanes } from "./slots";
import { TabButton } from "./TabButton";
import type { Workspace } from "./workspace";

export function SidePane({ workspace, initial }: { workspace: Workspace; initial: string }) {
  const [active, setActive] = useState(initial);
  return (
    <>
      <div role="tablist" className="flex gap-1 border-b border-neutral-800 px-2 py-1.5">
        {sidePanes.map((pane) => (
          <TabButton key={pane.id} active={active === pane.id} onClick={() => setActive(pane.id)}>
            {pane.label}
          </TabButton>
        ))}
      </div>
      {sidePanes.map((pane) =>
        pane.keepMounted ? (
          <div key={pane.id} className={pane.className} hidden={active !== pane.id}>
            <PaneShown value={active === pane.id}>
              <PaneBoundary where={`pane-${pane.id}`}>{pane.render(workspace)}</PaneBoundary>
            </PaneShown>
          </div>
        ) : (
          active === pane.id && (
            <div key={pane.id} className={pane.className}>
              <PaneBoundary where={`pane-${pane.id}`}>{pane.render(workspace)}</PaneBoundary>
            </div>
          )
        ),
      )}
    </>
  );
}
