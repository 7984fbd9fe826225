// The home form's row for the starting template, and the modal catalogue it opens.
import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { KindFilter } from "./cards";
import { PickerDialog } from "./PickerDialog";
import { TemplatePicture } from "./TemplatePicture";
import { useTemplateCards } from "./useTemplateCards";

export function TemplatePicker({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const { cards, online } = useTemplateCards();
  const [open, setOpen] = useState(false);
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState<KindFilter>("all");
  const browseButton = useRef<HTMLButtonElement>(null);
  const chosen = cards.find((card) => card.id === value);

  const close = () => {
    setOpen(false);
    browseButton.current?.focus();
  };

  return (
    <div className="flex items-center gap-3 rounded-md border border-neutral-800 bg-neutral-900/60 p-2">
      <div className="w-28 shrink-0">{chosen && <TemplatePicture key={chosen.id} template={chosen} />}</div>
      <div className="min-w-0 flex-1">
        <p className="text-xs text-neutral-400">Starting template</p>
        <p className="text-sm font-medium">{chosen?.label ?? value}</p>
        {chosen && <p className="line-clamp-2 text-xs text-neutral-400">{chosen.tagline}</p>}
      </div>
      <button
        ref={browseButton}
        type="button"
        onClick={() => setOpen(true)}
        className="shrink-0 rounded-md border border-neutral-700 px-3 py-1.5 text-sm hover:bg-neutral-800"
      >
        Browse templates
      </button>
      {open &&
        createPortal(
          <PickerDialog
            cards={cards}
            value={value}
            online={online}
            detailsId={detailsId}
            onDetails={setDetailsId}
            search={search}
            onSearch={setSearch}
            kind={kind}
            onKind={setKind}
            onChoose={(id) => {
              onChange(id);
              close();
            }}
            onClose={close}
          />,
          document.body,
        )}
    </div>
  );
}
