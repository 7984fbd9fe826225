// A scene without panels: ask the agent for one, adding the UI kit first when the project lacks it.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { api } from "../../agent";
import { uiKeys } from "../../agent/ui";
import { addPanelPrompt, addPanelPromptWithKit } from "./kit";
import type { UiDesignState } from "./useUiDesigner";
import { messageOf } from "../../ui/errorMessage";

export function UiKitStarter({ design, onAsk }: { design: UiDesignState; onAsk?: (prompt: string) => void }) {
  const client = useQueryClient();
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (design.kit === "loading") return null;
  if (design.kit === "present")
    return (
      <div className="flex flex-col gap-2 text-xs text-neutral-400">
        <p>No panels in this scene yet.</p>
        {onAsk && (
          <button
            type="button"
            disabled={design.locked}
            className="self-start rounded bg-sky-700 px-2 py-1 text-white disabled:opacity-50"
            onClick={() => onAsk(addPanelPromptWithKit)}
          >
            Ask the agent for a panel
          </button>
        )}
      </div>
    );
  const addKit = async () => {
    setAdding(true);
    setError(null);
    try {
      const { events } = await api.ui.addKit(design.projectId);
      for (const event of events ?? [])
        if (typeof event.filePath === "string" && typeof event.code === "string")
          design.onFragment(event.filePath, event.code);
      void client.invalidateQueries({ queryKey: uiKeys.theme(design.projectId) });
      onAsk?.(addPanelPrompt);
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setAdding(false);
    }
  };
  return (
    <div className="flex flex-col gap-2 text-xs text-neutral-400">
      <p>
        This project has no UI kit yet. Add it to design panels, buttons and sliders here; it goes into a
        folder of its own, <code>ui/</code>, and works in a headset, on a phone in AR and on a computer.
      </p>
      <button
        type="button"
        disabled={design.locked || adding}
        className="self-start rounded bg-sky-700 px-2 py-1 text-white disabled:opacity-50"
        onClick={() => void addKit()}
      >
        {adding ? "Adding…" : "Add the UI kit"}
      </button>
      {error && (
        <p role="alert" className="text-red-400">
          {error}
        </p>
      )}
    </div>
  );
}
