// The memory items of one list: read one open at a time, edit, pin or forget. Shared by the settings
// section (the user's items) and the project page's panel (one project's items).
import { useQueryClient } from "@tanstack/react-query";
import { Pin } from "lucide-react";
import { memo, useCallback, useState } from "react";
import { api, type MemoryItem, type MemoryPatch } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { neutraliseBidi } from "../../ui/outsideText";
import { WindowedList } from "../../ui/WindowedList";
import { hasText, memoryFacts } from "./memoryItems";
import { messageOf } from "../../ui/errorMessage";

export interface MemoryListProps {
  items: readonly MemoryItem[];
  projectId?: string;
  /** Shown when there are no items; nothing when absent. */
  empty?: string;
}

const itemKey = (item: MemoryItem) => `${item.scope}:${item.id}`;
/** Shown while the pointer is over the item or focus is in it; taking no room otherwise, so a narrow
 * list keeps its titles readable. */
const revealed = "hidden group-hover:flex group-focus-within:flex";
const smallButton =
  "rounded px-1.5 py-0.5 text-xs text-neutral-400 hover:bg-neutral-800 hover:text-neutral-100";

function useMemoryChange(projectId: string | undefined) {
  const client = useQueryClient();
  return useCallback(
    async (change: (projectId: string | undefined) => Promise<unknown>) => {
      await change(projectId);
      await client.invalidateQueries({ queryKey: agentSettingsKeys.memory });
    },
    [client, projectId],
  );
}

type Change = ReturnType<typeof useMemoryChange>;

function EditForm({ item, change, onDone }: { item: MemoryItem; change: Change; onDone: () => void }) {
  const [title, setTitle] = useState(item.title);
  const [body, setBody] = useState(item.body);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const save = async () => {
    if (!hasText(title) || !hasText(body)) return;
    setSaving(true);
    try {
      await change((projectId) => api.memory.update(item.scope, item.id, { title, body }, projectId));
      onDone();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  };
  const field = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";
  return (
    <div className="mt-2 flex flex-col gap-2">
      <input aria-label="Title" className={field} value={title} onChange={(e) => setTitle(e.target.value)} />
      <textarea
        aria-label="What to remember"
        rows={3}
        className={field}
        value={body}
        onChange={(e) => setBody(e.target.value)}
      />
      <div className="flex items-center gap-2">
        <button type="button" className={smallButton} disabled={saving} onClick={() => void save()}>
          Save
        </button>
        <button type="button" className={smallButton} onClick={onDone}>
          Cancel
        </button>
        {error && <span className="text-xs text-red-400">{error}</span>}
      </div>
    </div>
  );
}

interface RowProps {
  item: MemoryItem;
  open: boolean;
  editing: boolean;
  change: Change;
  onToggle: (key: string) => void;
  onEdit: (key: string | null) => void;
}

const MemoryRow = memo(function MemoryRow({ item, open, editing, change, onToggle, onEdit }: RowProps) {
  const key = itemKey(item);
  const quietly = (send: (projectId: string | undefined) => Promise<unknown>) =>
    // Only saving reports a failure; a failed pin or forget leaves the list as it was.
    void change(send).catch(() => {});
  const pinPatch: MemoryPatch = { pinned: !item.pinned };
  return (
    <div className="group rounded px-2 py-1 hover:bg-neutral-900" data-memory-item={item.id}>
      <div className="flex items-center gap-2">
        <span className="rounded bg-neutral-800 px-1.5 py-0.5 text-[10px] text-neutral-300">{item.kind}</span>
        <button
          type="button"
          aria-expanded={open}
          title={open ? undefined : neutraliseBidi(item.body)}
          className={`min-w-0 flex-1 text-left text-sm ${open ? "break-words" : "truncate"} ${item.stale ? "text-neutral-500" : ""}`}
          onClick={() => onToggle(key)}
        >
          {item.stale ? "⚠ " : ""}
          {neutraliseBidi(item.title)}
        </button>
        <button
          type="button"
          aria-label={item.pinned ? "Unpin" : "Pin"}
          title={
            item.pinned
              ? "Pinned: the agent always gets this. Click to unpin."
              : "Pin: always give this to the agent"
          }
          className={`${smallButton} ${item.pinned ? "" : revealed}`}
          onClick={() => quietly((projectId) => api.memory.update(item.scope, item.id, pinPatch, projectId))}
        >
          <Pin size={12} className={item.pinned ? "fill-current text-amber-300" : ""} />
        </button>
        <span className={`gap-1 ${revealed}`}>
          <button type="button" className={smallButton} onClick={() => onEdit(key)}>
            Edit
          </button>
          <button
            type="button"
            className={smallButton}
            title="Forget (the file stays in the memory folder, marked archived)"
            onClick={() => quietly((projectId) => api.memory.forget(item.scope, item.id, projectId))}
          >
            Forget
          </button>
        </span>
      </div>
      {open &&
        (editing ? (
          <EditForm item={item} change={change} onDone={() => onEdit(null)} />
        ) : (
          <p className="mt-1 text-sm whitespace-pre-wrap text-neutral-300">{neutraliseBidi(item.body)}</p>
        ))}
      {open && <p className="mt-1 text-xs text-neutral-500">{memoryFacts(item).join(" · ")}</p>}
    </div>
  );
});

export function MemoryList({ items, projectId, empty }: MemoryListProps) {
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [editingKey, setEditingKey] = useState<string | null>(null);
  const change = useMemoryChange(projectId);
  const onToggle = useCallback((key: string) => {
    setOpenKey((current) => (current === key ? null : key));
    setEditingKey(null);
  }, []);
  const onEdit = useCallback((key: string | null) => {
    if (key !== null) setOpenKey(key);
    setEditingKey(key);
  }, []);
  // A long memory draws only the items in view; an open item's body and form are measured as drawn.
  const renderItem = useCallback(
    (item: MemoryItem) => {
      const key = itemKey(item);
      return (
        <MemoryRow
          item={item}
          open={openKey === key}
          editing={editingKey === key}
          change={change}
          onToggle={onToggle}
          onEdit={onEdit}
        />
      );
    },
    [openKey, editingKey, change, onToggle, onEdit],
  );
  if (items.length === 0) return empty ? <p className="text-sm text-neutral-500">{empty}</p> : null;
  return (
    <WindowedList
      role="list"
      opensAt="start"
      className="flex flex-col"
      items={items}
      itemKey={itemKey}
      renderItem={renderItem}
    />
  );
}
