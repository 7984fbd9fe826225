// The modal template catalogue: a searchable, filterable grid of cards and a details view per card.
import type { UseQueryResult } from "@tanstack/react-query";
import { ArrowLeft, Check, ExternalLink, X } from "lucide-react";
import { useEffect, useRef } from "react";
import { webApi } from "../../hosted/webApi";
import { OpenButton } from "../../ui/ExternalLink";
import { filterCards, templateGroupLabel, templateNeeds, type KindFilter, type TemplateCard } from "./cards";
import { TemplatePicture } from "./TemplatePicture";

interface PickerDialogProps {
  cards: readonly TemplateCard[];
  value: string;
  online: UseQueryResult<unknown>;
  detailsId: string | null;
  onDetails: (id: string | null) => void;
  search: string;
  onSearch: (text: string) => void;
  kind: KindFilter;
  onKind: (kind: KindFilter) => void;
  onChoose: (id: string) => void;
  onClose: () => void;
}

const kindChoices: readonly { kind: KindFilter; label: string }[] = [
  { kind: "all", label: "All" },
  { kind: "web", label: "Web & Expo" },
  { kind: "native", label: "Native engines" },
];

const primaryButton = "rounded-md bg-violet-600 px-3 py-1.5 text-sm font-medium hover:bg-violet-500";
const quietButton = "rounded-md border border-neutral-700 px-3 py-1.5 text-sm hover:bg-neutral-800";

export function PickerDialog(outer: PickerDialogProps) {
  const { cards, detailsId } = outer;
  const dialog = useRef<HTMLDialogElement>(null);
  // The modal dialog is closed before the picker moves focus back to its row, which the open
  // dialog would keep inert.
  const onClose = () => {
    dialog.current?.close();
    outer.onClose();
  };
  const onChoose = (id: string) => {
    dialog.current?.close();
    outer.onChoose(id);
  };
  const props = { ...outer, onClose, onChoose };
  const heading = useRef<HTMLHeadingElement>(null);
  const details = detailsId === null ? undefined : cards.find((card) => card.id === detailsId);

  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
  }, []);

  useEffect(() => {
    heading.current?.focus();
    dialog.current?.scrollTo?.({ top: 0 });
  }, [details]);

  return (
    <dialog
      ref={dialog}
      aria-labelledby="template-picker-heading"
      onCancel={(event) => {
        // Escape closes the same way as the close button.
        event.preventDefault();
        onClose();
      }}
      className="m-auto max-h-[90vh] w-[min(72rem,94vw)] overflow-y-auto rounded-lg border border-neutral-800 bg-neutral-950 p-6 text-neutral-100 backdrop:bg-black/70"
    >
      <button
        type="button"
        aria-label="Close template picker"
        onClick={onClose}
        className="float-right rounded-md p-1 text-neutral-400 hover:bg-neutral-800 hover:text-neutral-100"
      >
        <X size={18} aria-hidden />
      </button>
      {details ? (
        <DetailsView {...props} card={details} heading={heading} />
      ) : (
        <GridView {...props} heading={heading} />
      )}
    </dialog>
  );
}

type Heading = { heading: React.RefObject<HTMLHeadingElement | null> };

function GridView({
  cards,
  value,
  online,
  search,
  onSearch,
  kind,
  onKind,
  onDetails,
  onChoose,
  heading,
}: PickerDialogProps & Heading) {
  const shown = filterCards(cards, search, kind);
  return (
    <div className="flex flex-col gap-4">
      <div>
        <h2
          id="template-picker-heading"
          ref={heading}
          tabIndex={-1}
          className="text-xl font-semibold outline-none"
        >
          Choose your starting point
        </h2>
        <p className="text-sm text-neutral-400">
          Compare what each project starts with, then make it your own.
        </p>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <input
          type="search"
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          placeholder="Search by name or what you want to make"
          aria-label="Search templates"
          className="min-w-64 flex-1 rounded-md border border-neutral-800 bg-neutral-900 px-2 py-1.5 text-sm"
        />
        <div role="group" aria-label="Template kind" className="flex gap-1">
          {kindChoices.map((choice) => (
            <button
              key={choice.kind}
              type="button"
              aria-pressed={kind === choice.kind}
              onClick={() => onKind(choice.kind)}
              className={`rounded-md px-3 py-1.5 text-sm ${kind === choice.kind ? "bg-neutral-100 text-neutral-900" : "border border-neutral-700 hover:bg-neutral-800"}`}
            >
              {choice.label}
            </button>
          ))}
        </div>
      </div>
      {online.isError && (
        <p role="status" className="flex flex-wrap items-center gap-2 text-sm text-amber-200">
          The online catalog is unavailable. Showing templates included with this app; pictures need a
          connection.
          <button type="button" onClick={() => void online.refetch()} className={quietButton}>
            Try again
          </button>
        </p>
      )}
      {shown.length === 0 ? (
        <p className="text-sm text-neutral-400">No templates match. Try another search or choose All.</p>
      ) : (
        <ul aria-label="Templates" className="grid grid-cols-[repeat(auto-fill,minmax(16rem,1fr))] gap-4">
          {shown.map((card) => (
            <TemplateCardView
              key={card.id}
              card={card}
              selected={card.id === value}
              onDetails={() => onDetails(card.id)}
              onChoose={() => onChoose(card.id)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

function TemplateCardView({
  card,
  selected,
  onDetails,
  onChoose,
}: {
  card: TemplateCard;
  selected: boolean;
  onDetails: () => void;
  onChoose: () => void;
}) {
  return (
    <li
      data-template={card.id}
      className={`flex flex-col gap-2 rounded-lg border p-3 ${selected ? "border-violet-500 ring-1 ring-violet-500" : "border-neutral-800"}`}
    >
      <button
        type="button"
        aria-label={`View ${card.label} details`}
        onClick={onDetails}
        className="flex flex-col gap-2 text-left"
      >
        <TemplatePicture key={card.id} template={card} />
        <span className="flex items-start gap-2">
          <span className="flex-1">
            <span className="block text-xs text-neutral-400">{templateGroupLabel(card)}</span>
            <span className="block font-medium">{card.label}</span>
          </span>
          {selected && (
            <span className="text-violet-400">
              <Check size={16} aria-hidden />
              <span className="sr-only">Selected</span>
            </span>
          )}
        </span>
      </button>
      <p className="line-clamp-3 flex-1 text-sm text-neutral-300">{card.tagline}</p>
      <div className="flex gap-2">
        <button type="button" onClick={onDetails} className={quietButton}>
          Details
        </button>
        <button type="button" onClick={onChoose} className={selected ? quietButton : primaryButton}>
          {selected ? "Keep selected" : "Select"}
        </button>
      </div>
    </li>
  );
}

function DetailsView({
  card,
  onDetails,
  onChoose,
  heading,
}: PickerDialogProps & Heading & { card: TemplateCard }) {
  const example = card.picture?.of;
  return (
    <div className="flex flex-col gap-4">
      <button
        type="button"
        onClick={() => onDetails(null)}
        className={`${quietButton} flex w-fit items-center gap-1`}
      >
        <ArrowLeft size={14} aria-hidden /> All templates
      </button>
      <div>
        <h2
          id="template-picker-heading"
          ref={heading}
          tabIndex={-1}
          className="text-xl font-semibold outline-none"
        >
          {card.label}
        </h2>
        <p className="text-sm text-neutral-400">{templateGroupLabel(card)}</p>
      </div>
      <figure className="flex flex-col gap-1">
        <TemplatePicture key={card.id} template={card} className="max-h-[50vh]" />
        <figcaption className="text-xs text-neutral-400">
          {example
            ? `An example made from this template: ${example.title}.`
            : "A new project from this template, as it first opens."}
        </figcaption>
      </figure>
      <p className="text-sm">{card.tagline}</p>
      <section>
        <h3 className="text-sm font-semibold">What you need</h3>
        <p className="text-sm text-neutral-300">{templateNeeds[card.kind]}</p>
      </section>
      {/* Some hints are a sentence of their own ("A physics game inside …"), so no "Built with" before. */}
      <p className="text-sm text-neutral-300">{card.hint}.</p>
      <button type="button" onClick={() => onChoose(card.id)} className={`${primaryButton} w-fit`}>
        Use this template
      </button>
      {card.ideas.length > 0 && (
        <section>
          <h3 className="text-sm font-semibold">Requests to try</h3>
          <ul className="list-disc pl-5 text-sm text-neutral-300">
            {card.ideas.map((idea) => (
              <li key={idea}>“{idea}”</li>
            ))}
          </ul>
        </section>
      )}
      <OpenButton
        address={webApi.publicUrl(`/templates/${card.slug}`)}
        className="flex w-fit items-center gap-1 text-sm text-sky-400 underline"
      >
        See this template on the Quillmoor site <ExternalLink size={12} aria-hidden />
      </OpenButton>
    </div>
  );
}
