// The left pane: its tabs from the slot table and the chosen tab's content.
import { useState } from "react";
import { PaneBoundary } from "./PaneBoundary";
import { leftTabs, leftTakeovers } from "./slots";
import { TabButton } from "./TabButton";
import type { Workspace } from "./workspace";

export function LeftPane({ workspace }: { workspace: Workspace }) {
  const [active, setActive] = useState(leftTabs[0].id);
  const tab = leftTabs.find((entry) => entry.id === active) ?? leftTabs[0];
  const takeover = leftTakeovers.find((entry) => entry.active(workspace));
  if (takeover)
    return (
      <PaneBoundary key={takeover.id} where={takeover.id}>
        {takeover.render(workspace)}
      </PaneBoundary>
    );
  return (
    <>
      <div
        role="tablist"
        className="sticky top-0 flex gap-1 border-b border-neutral-800 bg-neutral-950 px-2 py-1.5"
      >
        {leftTabs.map((entry) => (
          <TabButton key={entry.id} active={active === entry.id} onClick={() => setActive(entry.id)}>
            {entry.label}
          </TabButton>
        ))}
      </div>
      <div className="min-h-0 flex-1 overflow-auto">
        <PaneBoundary key={tab.id} where={`tab-${tab.id}`}>
          {tab.render(workspace) ?? leftTabs[0].render(workspace)}
        </PaneBoundary>
      </div>
    </>
  );
}
