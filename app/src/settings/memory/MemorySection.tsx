// The settings section "Memory": the user's own items, a form to add one, and tidying up.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { hasText, memoryKinds } from "./memoryItems";
import { MemoryList } from "./MemoryList";
import { messageOf } from "../../ui/errorMessage";

const control = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";

export function MemorySection() {
  const client = useQueryClient();
  const lists = useQuery({ queryKey: agentSettingsKeys.memory, queryFn: () => api.memory.list() });
  const [kind, setKind] = useState<string>(memoryKinds[0]);
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const [sending, setSending] = useState(false);
  const [tidying, setTidying] = useState(false);
  const [tidied, setTidied] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const reload = () => client.invalidateQueries({ queryKey: agentSettingsKeys.memory });

  const remember = async () => {
    if (!hasText(title) || !hasText(body)) return;
    setSending(true);
    try {
      await api.memory.add({ scope: "user", kind, title, body });
      setTitle("");
      setBody("");
      setError(null);
      await reload();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setSending(false);
    }
  };

  const tidyUp = async () => {
    setTidying(true);
    try {
      const { user } = await api.memory.consolidate();
      setTidied(`${user.active} kept, ${user.superseded} merged`);
      setError(null);
      await reload();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setTidying(false);
    }
  };

  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Memory</h2>
      <p className="text-sm text-neutral-400">
        What the agent knows about you across projects. It always gets the most important items (what you said
        or pinned first) and, with each request, the few that match it — the transcript shows which. It can
        also save things it learns; open an item to correct, pin or forget it. Files:{" "}
        <code>~/.quillmoor/memory</code>; each project keeps its own in <code>.quillmoor/memory</code>.
      </p>
      <form
        className="flex flex-wrap items-center gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void remember();
        }}
      >
        <select aria-label="Kind" className={control} value={kind} onChange={(e) => setKind(e.target.value)}>
          {memoryKinds.map((id) => (
            <option key={id} value={id}>
              {id}
            </option>
          ))}
        </select>
        <input
          className={control}
          placeholder="Title"
          value={title}
          onChange={(e) => setTitle(e.target.value)}
        />
        <input
          className={`${control} min-w-64 flex-1`}
          placeholder="What should the agent remember?"
          value={body}
          onChange={(e) => setBody(e.target.value)}
        />
        <button type="submit" className={control} disabled={sending}>
          Remember
        </button>
      </form>
      {error && <p className="text-sm text-red-400">{error}</p>}
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={control}
          title="Merge items that say the same thing"
          disabled={tidying}
          onClick={() => void tidyUp()}
        >
          Tidy up
        </button>
        {tidied && <span className="text-sm text-neutral-400">{tidied}</span>}
      </div>
      <MemoryList items={lists.data?.user ?? []} empty={lists.data ? "Nothing remembered yet." : undefined} />
    </section>
  );
}
