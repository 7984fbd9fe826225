// A tool of the take editor whose content arrives later: its title and that it is not available yet.
export function PanelPlaceholder({ title }: { title: string }) {
  return (
    <section aria-label={title} className="rounded border border-neutral-800 px-2 py-1.5">
      <h3 className="font-semibold text-neutral-200">{title}</h3>
      <p className="text-neutral-500">{title} is not available yet.</p>
    </section>
  );
}
