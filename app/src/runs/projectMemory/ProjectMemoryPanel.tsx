// What the agent's memory holds for this project, under the file list; the user adds conventions.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Brain } from "lucide-react";
import { useState } from "react";
import { api } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { firstCharacters, MemoryList } from "../../settings/memory";

/** Items the agent saves during a run appear without reloading. */
const pollMs = 10_000;

export function ProjectMemoryPanel({ id }: { id: string }) {
  const client = useQueryClient();
  const key = agentSettingsKeys.projectMemory(id);
  const lists = useQuery({ queryKey: key, queryFn: () => api.memory.list(id), refetchInterval: pollMs });
  const [text, setText] = useState("");
  const items = lists.data?.project ?? [];

  const remember = async () => {
    if (text.trim() === "") return;
    try {
      await api.memory.add(
        { scope: "project", kind: "convention", title: firstCharacters(text, 60), body: text },
        id,
      );
    } catch {
      // Silent: the text stays in the box for another try.
      return;
    }
    setText("");
    await client.invalidateQueries({ queryKey: key });
  };

  return (
    <section
      className="flex flex-col gap-2 border-t border-neutral-800 px-3 py-2"
      aria-label="Project memory"
    >
      <h3 className="flex items-center text-xs font-semibold text-neutral-300">
        <Brain size={12} aria-hidden />
        {` Project memory · ${items.length}`}
      </h3>
      <MemoryList items={items} projectId={id} empty="Nothing saved about this project yet." />
      <input
        className="rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-xs"
        placeholder="Remember about this project…"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void remember();
          }
        }}
      />
    </section>
  );
}
